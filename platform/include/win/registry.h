#pragma once
// The registry: a text store in the REGEDIT4 form, one file for this machine
// (setting TSV_REGISTRY_FILE) and one per remote machine
// (TSV_REMOTE_REGISTRY_DIR/<machine>.reg). Files are UTF-8:
//
//   REGEDIT4
//   [HKEY_LOCAL_MACHINE\Software\Velquorn\Common\Installer]
//   "VQPUBAPPDATADIR"="D:\\Data\\"
//   "Count"=dword:0000000a
//   "Raw"=hex(4):01,02           ; any type as bytes: hex(N):..., hex:... is REG_BINARY
//
// A key's file is read afresh when the key is opened; key and value names
// ignore case; a key named in a section implies its parents. Errors as Windows
// gives them: 2 not found, 5 access denied, 6 bad handle, 53 unknown machine,
// 234 more data. The size query of a string value through the "A" function
// gives the larger of its wide and its narrow size, so it may overstate the
// narrow text's length, as Windows' can. KEY_WOW64_32KEY on
// HKEY_LOCAL_MACHINE\Software reads below Software\WOW6432Node.
#include "win/types.h"

#include <string>

namespace win {

using REGSAM = DWORD;
using PHKEY = HKEY*;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

struct SECURITY_ATTRIBUTES;

// Remote roots: HKEY_LOCAL_MACHINE and HKEY_USERS. A null or empty machine is
// this machine. Connecting opens the connection "\\machine\ipc$", which the
// built-in "mpr.dll" cancels (win/module.h).
WIN_API LONG RegConnectRegistryW(LPCWSTR machine, HKEY root, PHKEY result);
WIN_API LONG RegConnectRegistryA(LPCSTR machine, HKEY root, PHKEY result);
WIN_API LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// A missing key is added to the machine's file; without a file: ERROR_ACCESS_DENIED.
WIN_API LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                             SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
// Needs KEY_QUERY_VALUE. Narrow strings come in the process code page with their NUL.
WIN_API LONG RegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
WIN_API LONG RegCloseKey(HKEY key);

// Test API.
WIN_API void setRegistryFile(const std::string& path);      // TSV_REGISTRY_FILE
WIN_API void setRemoteRegistryDir(const std::string& path); // TSV_REMOTE_REGISTRY_DIR
WIN_API unsigned openRegistryHandles(); // opened keys and remote roots not yet closed
WIN_API unsigned openRemoteConnections();
struct RegistryOpen {
    std::string path; // "HKEY_LOCAL_MACHINE\..." as looked up (UTF-8), view applied
    std::string machine; // empty for this machine
    REGSAM access = 0;
    bool create = false;
    LONG result = 0;
};
// The last RegOpenKeyExA or RegCreateKeyExA call.
WIN_API RegistryOpen lastRegistryOpen();

} // namespace win
