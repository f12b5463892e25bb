#pragma once
// Basic types of the platform stand-in. Every declaration of the stand-in
// lives in namespace win so that nothing collides with the C library's names.
#include <cstddef>
#include <cstdint>

// Gives exported functions and types default visibility, so they stay reachable from the shared
// object even when it is built with hidden visibility.
#define WIN_API __attribute__((visibility("default")))

namespace win {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using INT = int;
using UINT = unsigned int;
using BOOL = int;
using HRESULT = std::int32_t;
using SIZE_T = std::size_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WCHAR = char16_t;
// Wide text is handled as UTF-16 code units everywhere, so WCHAR must stay two bytes.
static_assert(sizeof(WCHAR) == 2, "wide text is UTF-16");
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using BSTR = WCHAR*;

using HANDLE = void*;
// Each handle kind is a pointer to its own incomplete struct, so an HMODULE, an HKEY and an HWND
// cannot be passed for one another without a cast.
struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
struct HKEY__;
using HKEY = HKEY__*;
struct HWND__;
using HWND = HWND__*;
using FARPROC = void (*)();

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// Success is any non-negative value, so S_FALSE counts as success; the E_ codes have the top bit
// set and are negative once cast to int32.
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
// Compares field by field, so only the sixteen value bytes decide equality.
inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// The root of every COM object that crosses the host boundary.
struct WIN_API IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
protected:
    // The destructor is protected and not virtual, so an object cannot be deleted through an
    // IUnknown pointer; its lifetime goes through Release.
    ~IUnknown() = default;
};

} // namespace win
