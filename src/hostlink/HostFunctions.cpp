// One descriptor and one stub per host function, called or not.
#include "hostlink/HostFunctions.h"

#include "hostlink/HostBinding.h"

namespace vq::qel::zt {
namespace {

// name, result, parameters, arguments
#define VQ_HOST_FUNCTIONS(X)                                                                            \
    X(DSDisposePtr, std::int32_t, (void* pointer), (pointer))                                           \
    X(DSDisposeHandle, std::int32_t, (HostTextHandle handle), (handle))                                 \
    X(FEmptyPath, HostPath, (HostPath path), (path))                                                    \
    X(FAppendName, std::int32_t, (HostPath path, const std::uint8_t* name), (path, name))               \
    X(FDestroyPath, std::int32_t, (HostPath * path), (path))                                            \
    X(FPathToDSString, std::int32_t, (HostPath path, HostTextHandle* text), (path, text))               \
    X(FPathToFileSystemDSString, std::int32_t, (HostPath path, HostTextHandle* text), (path, text))     \
    X(GGetOneErrorCode, bool, (std::int32_t code, HostTextHandle* text), (code, text))                  \
    X(ZtVariantCopy, std::int32_t, (ZtVariant * source, ZtVariant** destination), (source, destination)) \
    X(ZtVariantDestroy, std::int32_t, (ZtVariant * type), (type))                                       \
    X(ZtVariantPStrGetUI32Attr, std::int32_t,                                                           \
      (ZtVariant * *type, const std::uint8_t* name, std::uint32_t* value), (type, name, value))         \
    X(FileInArchive, std::int32_t, (HostPath path, std::int32_t* inArchive), (path, inArchive))         \
    X(FDirName, std::int32_t, (HostPath path, HostPath directory), (path, directory))                   \
    X(FNamePtr, std::int32_t, (HostPath path, std::uint8_t* name), (path, name))                        \
    X(FPathToPath, std::int32_t, (HostPath * path), (path))                                             \
    X(FExists, std::int32_t, (HostPath path), (path))                                                   \
    X(FTextToPath, std::int32_t, (const std::uint8_t* text, std::int32_t length, HostPath* path),       \
      (text, length, path))                                                                             \
    X(FFileSystemCStrToPath, std::int32_t, (const char* text, HostPath* path), (text, path))            \
    X(NumericArrayResize, std::int32_t,                                                                 \
      (std::int32_t typeCode, std::int32_t dimensions, void*** handle, std::size_t count),              \
      (typeCode, dimensions, handle, count))                                                            \
    X(vq_variable_GetVarTypeName, std::int32_t, (ZtVariant * type, HostTextHandle* name), (type, name)) \
    X(vq_variable_GetVarTypeNameByFPNames, std::int32_t,                                                \
      (std::int32_t isSigned, std::int32_t wordLength, std::int32_t integerWordLength,                  \
       HostTextHandle* name),                                                                           \
      (isSigned, wordLength, integerWordLength, name))                                                  \
    X(FResDir, std::int32_t, (HostPath path), (path))                                                   \
    X(RCloseFile, std::int32_t, (std::int32_t refNum), (refNum))                                        \
    X(PToCStr, std::int32_t, (const std::uint8_t* text, char* out), (text, out))                        \
    X(RGetIndString, std::int32_t,                                                                      \
      (std::int32_t refNum, std::int32_t listId, std::int32_t index, std::uint8_t* text),               \
      (refNum, listId, index, text))                                                                    \
    X(ROpenFile, std::int32_t, (HostPath path, std::int32_t mode, std::int32_t* refNum),                \
      (path, mode, refNum))                                                                             \
    X(vq_variable_ValidateAttributes, std::int32_t, (ZtVariant * type, std::int32_t* valid), (type, valid)) \
    X(VQGetOneErrorCode, bool, (std::int32_t code, HostTextHandle* text), (code, text))

enum HostFunctionIndex {
#define VQ_HOST_INDEX(name, result, params, args) index_##name,
    VQ_HOST_FUNCTIONS(VQ_HOST_INDEX)
#undef VQ_HOST_INDEX
    hostFunctionTotal
};

HostFunctionDescriptor g_descriptors[hostFunctionTotal] = {
#define VQ_HOST_DESCRIPTOR(name, result, params, args) {{nullptr}, {nullptr}, #name, {0u}},
    VQ_HOST_FUNCTIONS(VQ_HOST_DESCRIPTOR)
#undef VQ_HOST_DESCRIPTOR
};

} // namespace

std::size_t hostFunctionCount() { return hostFunctionTotal; }

HostFunctionDescriptor& hostFunctionDescriptor(std::size_t index) { return g_descriptors[index]; }

namespace host {

#define VQ_HOST_STUB(name, result, params, args)                                                        \
    result name params                                                                                  \
    {                                                                                                   \
        return hostCallTrampoline<result params>(g_descriptors[index_##name], VQ_UNPAREN args);         \
    }
#define VQ_UNPAREN(...) __VA_ARGS__
VQ_HOST_FUNCTIONS(VQ_HOST_STUB)
#undef VQ_HOST_STUB
#undef VQ_UNPAREN

} // namespace host
} // namespace vq::qel::zt
