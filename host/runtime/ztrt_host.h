#pragma once
/* Host-side API of the stand-in host runtime: what the stand-in host program
 * and its helper objects use to make the host data that the library later
 * reads and frees through the host functions (texts, pointers, paths, data
 * types). The library never binds these. Every text here is ANSI; handles are
 * master pointers to a block of a signed 32-bit byte count and that many bytes.
 */
#include <stddef.h>
#include <stdint.h>

#define ZTRT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

struct HostPathData;
struct ZtVariant;

/* Error codes of the stand-in runtime (0 is success). */
enum {
    ZTRT_ERR_ARGUMENT = 1,       /* an argument is invalid or unknown */
    ZTRT_ERR_MEMORY = 2,         /* the runtime could not allocate */
    ZTRT_ERR_NOT_FOUND = 7,      /* file or resource not found */
    ZTRT_ERR_NOT_SUPPORTED = 53, /* operation not supported by the stand-in */
    ZTRT_ERR_NO_ATTRIBUTE = 1302 /* the data type has no such attribute */
};

/* Data-type vocabulary of the stand-in's variants. */
enum {
    ZTRT_KIND_BOOLEAN = 1,
    ZTRT_KIND_I8 = 2,
    ZTRT_KIND_I16 = 3,
    ZTRT_KIND_I32 = 4,
    ZTRT_KIND_I64 = 5,
    ZTRT_KIND_U8 = 6,
    ZTRT_KIND_U16 = 7,
    ZTRT_KIND_U32 = 8,
    ZTRT_KIND_U64 = 9,
    ZTRT_KIND_DOUBLE = 10,
    ZTRT_KIND_STRING = 11,
    ZTRT_KIND_FIXED_POINT = 12,
    ZTRT_KIND_CLUSTER = 13
};

/* Host memory. Pointers are zero-filled; sizes may be 0. */
ZTRT_API void* DSNewPtr(size_t size);
ZTRT_API void** DSNewHandle(size_t size);
ZTRT_API int32_t DSSetHandleSize(void** handle, size_t size);
/* A text handle holding `length` bytes of `text` (NUL not stored). */
ZTRT_API void** ZtrtNewTextHandle(const char* text, size_t length);
/* A copy of `size` bytes in host memory, freed with DSDisposePtr. */
ZTRT_API void* ZtrtNewPtrCopy(const void* bytes, size_t size);
/* A NUL-terminated copy of `text` in host memory, freed with DSDisposePtr. */
ZTRT_API char* ZtrtNewTextPtr(const char* text);

/* Paths: FFileSystemCStrToPath (a host function, below) makes one from a text;
 * '/' or '\\' separate components; a leading separator makes the path absolute. */

/* Data types. A new variant has no name, no attributes and no elements. */
/* The name the host gives a type of this kind that has no name of its own,
 * e.g. "DBL"; null for fixed point, whose name tells its parameters, and for
 * kinds it does not know. */
ZTRT_API const char* ZtrtPlainTypeName(int32_t kind);
ZTRT_API struct ZtVariant* ZtVariantNew(int32_t kind);
ZTRT_API int32_t ZtVariantGetKind(const struct ZtVariant* type);
ZTRT_API int32_t ZtVariantSetName(struct ZtVariant* type, const char* name);
/* The name, or "" when it has none; valid until the variant changes. */
ZTRT_API const char* ZtVariantGetName(const struct ZtVariant* type);
ZTRT_API int32_t ZtVariantSetFixedPoint(struct ZtVariant* type, int32_t isSigned, int32_t wordLength,
                                        int32_t integerWordLength);
ZTRT_API int32_t ZtVariantGetFixedPoint(const struct ZtVariant* type, int32_t* isSigned,
                                        int32_t* wordLength, int32_t* integerWordLength);
/* Appends a copy of `element` to a cluster. */
ZTRT_API int32_t ZtVariantClusterAppend(struct ZtVariant* cluster, const struct ZtVariant* element);
ZTRT_API int32_t ZtVariantClusterCount(const struct ZtVariant* cluster);
ZTRT_API int32_t ZtVariantPStrSetUI32Attr(struct ZtVariant** type, const uint8_t* name, uint32_t value);
/* The picture the host keeps with the type of a control it loaded: `depth`
 * bits a pixel, `width` by `height`, its bytes row by row. Copies of the type
 * carry it along; it is no part of what the type is (see ZtVariantCompare). */
ZTRT_API int32_t ZtVariantSetImage(struct ZtVariant* type, int32_t depth, int32_t width, int32_t height,
                                   const void* bytes, size_t size);
/* ZTRT_ERR_NOT_FOUND for a type without a picture; the bytes are valid until
 * the variant changes or is destroyed. */
ZTRT_API int32_t ZtVariantGetImage(const struct ZtVariant* type, int32_t* depth, int32_t* width,
                                   int32_t* height, const void** bytes, size_t* size);
/* 0 when both describe the same type (kind, name, parameters, attributes, elements). */
ZTRT_API int32_t ZtVariantCompare(const struct ZtVariant* a, const struct ZtVariant* b);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* The host functions that the library binds by name, declared from the same
 * list as the library's stubs: a definition that differs fails to compile. */
#include "hostlink/HostFunctionList.h"

extern "C" {
#define ZTRT_DECLARE_HOST_FUNCTION(name, result, params, args) ZTRT_API result name params;
VQ_HOST_FUNCTIONS(ZTRT_DECLARE_HOST_FUNCTION)
#undef ZTRT_DECLARE_HOST_FUNCTION
}
#endif
