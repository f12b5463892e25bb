#pragma once
// The one door from a Windows path to a path of this file system. Every path
// that the stand-in opens, and every path that the library hands to code that
// opens files itself (XML parser, Qt, the dynamic loader), passes through here.
//
// - '\' and '/' both separate; the result uses '/'.
// - "X:" or "XY:" (one or two letters) maps to a folder through the drive
//   table, the setting TSV_DRIVES: "C=/some/dir;D=/other" (default "C=/").
//   A drive missing from the table gives the empty text, which opens nothing.
// - "\\server\share\..." maps below the folder of the setting TSV_UNC_ROOT
//   ("<root>/server/share/..."); without that setting it gives the empty text.
// - Anything else (relative, or a path that begins with '/') keeps its place.
// - When the path does not exist exactly, each component that misses only by
//   letter case is replaced by the entry that does exist; components that
//   exist in no form are kept as written (so files can still be created).
#include "win/types.h"

#include <string>

namespace win {

WIN_API std::string toNativePath(const char* utf8);
WIN_API std::string toNativePath(const std::string& utf8);
WIN_API std::string toNativePath(const WCHAR* utf16);
// The same, with separators and drives mapped but no case lookup.
WIN_API std::string toNativePathNoCase(const std::string& utf8);
WIN_API std::string toNativePathNoCase(const WCHAR* utf16);

// Test API: the drive table and the network root (settings TSV_DRIVES, TSV_UNC_ROOT).
WIN_API void setDriveTable(const std::string& driveTable);
WIN_API void setUncRoot(const std::string& folder);
WIN_API void resetPathMapping();

} // namespace win
