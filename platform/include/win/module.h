#pragma once
// Modules (shared objects standing for DLLs) and thread-local slots.
//
// - Names go through the path mapping (win/pathmap.h); a file name without a
//   '.' gets ".dll"; a bare name is looked for among the loaded modules, then
//   beside the host executable, then in the current folder. The dynamic loader
//   always receives a full path.
// - A module is known by the full path it was loaded by ("." and ".." taken
//   out, links never followed) and by that path's file name, both compared
//   ignoring case, as they were when it was loaded: a link it was loaded
//   through may move or go. Loading a name that a loaded module is known by
//   takes another reference to that module.
// - "ztrt.dll" and "ztffrt.dll" stand for the host runtime's shared objects,
//   named by the settings TSV_ZTRT_MODULE and TSV_ZTFFRT_MODULE (a file name,
//   matched against loaded modules, or a path; default "libztrt.so",
//   "libztffrt.so").
// - GetModuleHandleA(nullptr) is the host executable: the loaded module named
//   by the setting TSV_HOST_EXECUTABLE_MODULE, the main program by default.
// - GetProcAddress answers only for the module asked, never with a symbol
//   that one of its dependencies defines.
// - "mpr.dll" is built in: its WNetCancelConnection2W/A cancel the remote
//   connections that RegConnectRegistry makes (win/registry.h).
#include "win/types.h"

#include <string>
#include <vector>

namespace win {

constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x00000001;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x00000002;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004;

// Failures: null with ERROR_MOD_NOT_FOUND (126), or ERROR_INVALID_PARAMETER.
WIN_API HMODULE LoadLibraryA(LPCSTR name);
// Flags served: 0 and LOAD_WITH_ALTERED_SEARCH_PATH; `file` must be null.
WIN_API HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
// Finds only a module that is already loaded; adds no reference.
WIN_API HMODULE GetModuleHandleA(LPCSTR name);
// The module named (as GetModuleHandleA finds it) or, with FROM_ADDRESS, the
// one whose image holds the address `nameOrAddress`. It takes a reference that
// FreeLibrary gives back, none with UNCHANGED_REFCOUNT, or, with PIN, keeps
// the module loaded for the rest of the process whatever is freed or unloaded.
// FALSE with ERROR_INVALID_PARAMETER for unknown flags, PIN with
// UNCHANGED_REFCOUNT or a null `module`; ERROR_MOD_NOT_FOUND when no loaded
// module is named or holds the address. `*module` is null on failure.
WIN_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR nameOrAddress, HMODULE* module);
// Null with ERROR_PROC_NOT_FOUND (127) for a missing symbol, ERROR_INVALID_HANDLE
// for an unknown module. A null module means the host executable.
WIN_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Frees one reference that LoadLibrary handed out; FALSE with ERROR_INVALID_HANDLE
// for a handle with no such reference.
WIN_API BOOL FreeLibrary(HMODULE module);
// Null module: the host executable's path, the setting TSV_HOST_EXECUTABLE_PATH
// (default: the main program's real path). A short buffer gets the truncated,
// terminated text, the result `size` and ERROR_INSUFFICIENT_BUFFER.
WIN_API DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

WIN_API DWORD TlsAlloc();
WIN_API LPVOID TlsGetValue(DWORD index);
WIN_API BOOL TlsSetValue(DWORD index, LPVOID value);
WIN_API BOOL TlsFree(DWORD index);

// Test API.
struct ModuleCounters {
    unsigned loaded = 0; // references LoadLibraryA/LoadLibraryExW/GetModuleHandleExW handed out
    unsigned freed = 0;  // successful FreeLibrary calls
    unsigned pinned = 0; // successful GetModuleHandleExW calls with PIN
    unsigned open() const { return loaded - freed; }
};
WIN_API ModuleCounters moduleCounters();
// The next LoadLibraryA/LoadLibraryExW fails with `error` (once).
WIN_API void failNextLoadLibrary(DWORD error = 126);
// The next GetModuleHandleExW fails with `error` (once).
WIN_API void failNextModuleHandleEx(DWORD error = 126);
// The loader's text for the last failed load (diagnostics).
WIN_API std::string lastLoadLibraryError();
// Setting TSV_HOST_EXECUTABLE_MODULE; empty means the main program.
WIN_API void setHostExecutableModule(const std::string& nameOrPath);
// Setting TSV_HOST_EXECUTABLE_PATH; empty means the main program's path.
WIN_API void setHostExecutablePath(const std::string& path);
WIN_API unsigned tlsSlotsInUse();

// The built-in "mpr.dll".
enum class MprMode {
    Available,    // loads, and offers its cancel functions
    Missing,      // LoadLibrary fails with ERROR_MOD_NOT_FOUND
    NoCancelProc, // loads, but GetProcAddress finds no cancel function
};
WIN_API void setMprMode(MprMode mode);
struct MprCall {
    std::u16string name; // the connection named (converted from ANSI for the A form)
    bool wide = true;
    DWORD flags = 0;
    BOOL force = FALSE;
    DWORD result = 0;
};
WIN_API std::vector<MprCall> mprCalls();
WIN_API void clearMprCalls();

} // namespace win
