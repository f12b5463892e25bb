#pragma once
// Known folders of the shell. The common application-data folder is the
// setting TSV_COMMON_APPDATA (default "$TMPDIR/tarsivel-programdata", /tmp
// without TMPDIR); a Windows form such as "C:\ProgramData" goes through the
// drive table like any other path.
#include "win/types.h"

namespace win {

constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD MAX_PATH = 260;

// Serves CSIDL_COMMON_APPDATA only (E_INVALIDARG otherwise). Writes the folder
// in the process code page into `path` (MAX_PATH bytes); a folder that does
// not fit gives E_FAIL.
WIN_API HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);

// Test API: while a failure is set, SHGetFolderPathA returns it (S_OK clears).
WIN_API void setFolderPathFailure(HRESULT failure);
WIN_API unsigned folderPathQueryCount();

} // namespace win
