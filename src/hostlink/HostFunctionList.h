#pragma once
// The host runtime's C functions, declared once. The library's stubs and
// descriptor table and the stand-in runtime's declarations are all made from
// this list, so the compiler checks every definition against it: a function
// bound by name can no longer differ silently between the two sides.
#include "hostlink/HostTypes.h"

#include <cstddef>
#include <cstdint>

// X(name, result, parameters, arguments); the first eleven are called by the
// library, the others are bound the same way and called by nothing in it.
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
