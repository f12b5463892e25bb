#pragma once
// The host runtime's C functions, each reached through a stub of the same name
// and signature. The stubs live in a namespace of hidden visibility, so the
// library never exports a host name and a process that also loads the runtime
// can never bind a stub to itself.
#include "hostlink/HostTypes.h"

#include <cstddef>
#include <cstdint>

namespace vq {
namespace qel {
namespace zt {
namespace host __attribute__((visibility("hidden"))) {

// Called by the library.
std::int32_t DSDisposePtr(void* pointer);
std::int32_t DSDisposeHandle(HostTextHandle handle);
HostPath FEmptyPath(HostPath path);
std::int32_t FAppendName(HostPath path, const std::uint8_t* name);
std::int32_t FDestroyPath(HostPath* path);
std::int32_t FPathToDSString(HostPath path, HostTextHandle* text);
std::int32_t FPathToFileSystemDSString(HostPath path, HostTextHandle* text);
bool GGetOneErrorCode(std::int32_t code, HostTextHandle* text);
std::int32_t ZtVariantCopy(ZtVariant* source, ZtVariant** destination);
std::int32_t ZtVariantDestroy(ZtVariant* type);
std::int32_t ZtVariantPStrGetUI32Attr(ZtVariant** type, const std::uint8_t* name, std::uint32_t* value);

// Bound the same way, called by nothing in the library.
std::int32_t FileInArchive(HostPath path, std::int32_t* inArchive);
std::int32_t FDirName(HostPath path, HostPath directory);
std::int32_t FNamePtr(HostPath path, std::uint8_t* name);
std::int32_t FPathToPath(HostPath* path);
std::int32_t FExists(HostPath path);
std::int32_t FTextToPath(const std::uint8_t* text, std::int32_t length, HostPath* path);
std::int32_t FFileSystemCStrToPath(const char* text, HostPath* path);
std::int32_t NumericArrayResize(std::int32_t typeCode, std::int32_t dimensions, void*** handle, std::size_t count);
std::int32_t vq_variable_GetVarTypeName(ZtVariant* type, HostTextHandle* name);
std::int32_t vq_variable_GetVarTypeNameByFPNames(std::int32_t isSigned, std::int32_t wordLength,
                                                 std::int32_t integerWordLength, HostTextHandle* name);
std::int32_t FResDir(HostPath path);
std::int32_t RCloseFile(std::int32_t refNum);
std::int32_t PToCStr(const std::uint8_t* text, char* out);
std::int32_t RGetIndString(std::int32_t refNum, std::int32_t listId, std::int32_t index, std::uint8_t* text);
std::int32_t ROpenFile(HostPath path, std::int32_t mode, std::int32_t* refNum);
std::int32_t vq_variable_ValidateAttributes(ZtVariant* type, std::int32_t* valid);
bool VQGetOneErrorCode(std::int32_t code, HostTextHandle* text);

} // namespace host
} // namespace zt
} // namespace qel
} // namespace vq
