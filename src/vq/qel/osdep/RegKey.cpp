/*
 * Opens one registry key below a prefix, on a predefined root of this machine or on another
 * machine's registry reached by connecting, and reads string and 32-bit values from it. The
 * constructor allocates the key record, resolves the root, then opens or creates the subkey; any
 * failure runs closeAll, which the destructor also runs. closeAll closes the subkey, then, only
 * for a named machine, the connected root and its IPC connection. Both reads go through
 * queryValue, which sizes, fills and NUL-terminates the value's data.
 */
#include "vq/qel/osdep/RegKey.h"

#include "vq/qel/ScopedArray.h"
#include "vq/qel/String.h"
#include "vq/qel/exception/Exceptions.h"
#include "vq/qel/osdep/SharedLibrary.h"
#include "vq/qel/osdep/WinError.h"
#include "vq/qel/osdep/getPlatform.h"
#include "vq/qel/osdep/path.h"

#include "win/registry.h"
#include "win/shell.h"

#include <cstring>

namespace vq {
namespace qel {
namespace osdep {
namespace {

constexpr const char* kFile = "vq\\qel\\osdep\\RegKey";
constexpr const WChar* kDefaultPrefix = u"Software\\Velquorn\\";

using CancelConnectionW = win::DWORD (*)(const win::WCHAR*, win::DWORD, win::BOOL);
using CancelConnectionA = win::DWORD (*)(const char*, win::DWORD, win::BOOL);

win::HKEY predefinedRoot(int32 kind)
{
    switch (kind) {
    case RegKey::CurrentUser:
        return win::HKEY_CURRENT_USER;
    case RegKey::LocalMachine:
    case RegKey::LocalMachine32:
        return win::HKEY_LOCAL_MACHINE;
    case RegKey::ClassesRoot:
        return win::HKEY_CLASSES_ROOT;
    case RegKey::Users:
        return win::HKEY_USERS;
    default:
        throw stampAndCopy(exception::InvalidArgument(), kFile, 110);
    }
}

// Size, then data, of a value; the data end after the size the second query states.
struct QueriedValue {
    ScopedArray<char> data;
    win::DWORD size = 0;
    win::DWORD type = 0;
};

// Queries twice, first for the size alone, then into a buffer one byte larger, so the data can be
// NUL-terminated at the size the second query reports; sizeLine and dataLine go to stampAndCopy
// for the query that failed.
void queryValue(win::HKEY key, const WString& name, int32 sizeLine, int32 dataLine, QueriedValue& out)
{
    const String ansiName(name);
    win::DWORD size = 0;
    win::LONG result = win::RegQueryValueExA(key, ansiName.data(), nullptr, nullptr, nullptr, &size);
    if (result != 0)
        throw stampAndCopy(WinError(result), kFile, sizeLine);
    out.data.reset(new char[static_cast<std::size_t>(size) + 1]);
    win::DWORD type = 0;
    result = win::RegQueryValueExA(key, ansiName.data(), nullptr, &type,
                                   reinterpret_cast<win::BYTE*>(out.data.get()), &size);
    if (result != 0)
        throw stampAndCopy(WinError(result), kFile, dataLine);
    out.data[size] = 0;
    out.size = size;
    out.type = type;
}

} // namespace

struct RegKey::KeyRecord {
    win::HKEY handle = nullptr;
};

RegKey::RegKey(int32 kind, const WString& subkey, bool readonly, bool create, const WChar* prefix,
               const WChar* machineName)
    : root(nullptr), key(nullptr), machine(machineName ? WString(machineName) : WString())
{
    // Whatever was made or opened before a failure is closed again before it leaves.
    try {
        // Allocated first so that closeAll in the catch below has a record to check; if this new
        // throws, key stays null and closeAll skips it.
        key = new KeyRecord;
        const win::HKEY predefined = predefinedRoot(kind);
        if (!machine.empty()) {
            win::LONG result;
            // Platform 2 uses the wide call; the 9x family gets the machine name converted to
            // ANSI.
            if (getPlatform() == 2) {
                result = win::RegConnectRegistryW(machine.data(), predefined, &root);
            } else {
                const String ansiMachine(machine);
                result = win::RegConnectRegistryA(ansiMachine.data(), predefined, &root);
            }
            if (result != 0) {
                // Cleared so closeAll does not close a handle the failed call left unset.
                root = nullptr;
                throw stampAndCopy(WinError(result), kFile, 130);
            }
        } else {
            // A predefined root is never closed: closeAll returns early when no machine was named.
            root = predefined;
        }
        // Creating always asks for read-write access, even when readonly is set.
        win::REGSAM access = (readonly && !create) ? ReadOnlyAccess : ReadWriteAccess;
        if (kind == LocalMachine32)
            access |= win::KEY_WOW64_32KEY;
        // Example: a null prefix and subkey Common\Installer give the default prefix followed by
        // Common\Installer, converted to ANSI for the A calls.
        const String full(WString(prefix ? prefix : kDefaultPrefix) + subkey);
        win::LONG result;
        if (create)
            result = win::RegCreateKeyExA(root, full.data(), 0, nullptr, win::REG_OPTION_NON_VOLATILE, access, nullptr,
                                          &key->handle, nullptr);
        else
            result = win::RegOpenKeyExA(root, full.data(), 0, access, &key->handle);
        if (result != 0) {
            key->handle = nullptr;
            throw stampAndCopy(WinError(result), kFile, 159);
        }
    } catch (...) {
        closeAll();
        throw;
    }
}

RegKey::~RegKey() { closeAll(); }

// Each pointer is nulled after it is closed, so a second call finds nothing left to close.
void RegKey::closeAll() noexcept
{
    if (key) {
        if (key->handle)
            win::RegCloseKey(key->handle);
        delete key;
        key = nullptr;
    }
    if (machine.empty() || !root)
        return;
    win::RegCloseKey(root);
    root = nullptr;
    // Cancelling the machine's connection is best effort: a missing library
    // or function, or any failure on the way, is no error here.
    try {
        // Loaded with freeOnDestroy, so the library is released when this block ends; with mayFail
        // set, a failed load or missing function only gives a null address.
        SharedLibrary mpr(WString(u"mpr.dll"), true, false);
        const WString connection = machine + u"\\ipc$";
        if (getPlatform() == 2) {
            if (auto cancel = reinterpret_cast<CancelConnectionW>(mpr.getProc(String("WNetCancelConnection2W"), true)))
                cancel(connection.data(), 0, win::FALSE);
        } else {
            if (auto cancel = reinterpret_cast<CancelConnectionA>(mpr.getProc(String("WNetCancelConnection2A"), true))) {
                const String ansi(connection);
                cancel(ansi.data(), 0, win::FALSE);
            }
        }
    } catch (...) {
    }
}

WString RegKey::readString(const WString& name)
{
    QueriedValue value;
    queryValue(key->handle, name, 284, 291, value);
    // Expand strings are returned as stored, without expanding their variables.
    if (value.type != win::REG_SZ && value.type != win::REG_EXPAND_SZ)
        throw stampAndCopy(exception::InvalidOperation(), kFile, 298);
    // The text ends at its first NUL; the stated size may be larger.
    const char* text = value.data.get();
    const std::size_t length = ::strnlen(text, value.size);
    return WString(text, text + length);
}

uint32 RegKey::readDWORD(const WString& name)
{
    QueriedValue value;
    queryValue(key->handle, name, 311, 318, value);
    // Any size other than 4 is rejected even for REG_DWORD, so the copy below always has exactly
    // four bytes to read.
    if (value.type != win::REG_DWORD || value.size != 4)
        throw stampAndCopy(exception::InvalidOperation(), kFile, 323);
    uint32 result = 0;
    std::memcpy(&result, value.data.get(), 4);
    return result;
}

} // namespace osdep

// Only WinError, InvalidArgument and InvalidOperation are swallowed; any other exception reaches
// the caller.
void readOptionalDWORD(osdep::RegKey& key, const WString& name, uint32& value)
{
    try {
        value = key.readDWORD(name);
    } catch (const osdep::WinError&) {
    } catch (const exception::InvalidArgument&) {
    } catch (const exception::InvalidOperation&) {
    }
}

WString getPublicAppDataDir()
{
    // Any library exception from opening the key or reading the value falls through to the shell
    // folder below.
    try {
        osdep::RegKey key(osdep::RegKey::LocalMachine, WString(u"Common\\Installer"), true, false, nullptr, nullptr);
        return key.readString(WString(u"VQPUBAPPDATADIR"));
    } catch (const exception::Exception&) {
    }
    char folder[win::MAX_PATH] = {};
    const win::HRESULT result =
        win::SHGetFolderPathA(nullptr, win::CSIDL_COMMON_APPDATA, nullptr, win::SHGFP_TYPE_CURRENT, folder);
    if (win::FAILED(result))
        return WString();
    // Example: a common folder C:\ProgramData is joined by path::join with the folder name here,
    // one backslash going between them.
    return osdep::path::join(WString(folder), WString(u"Velquorn"));
}

} // namespace qel
} // namespace vq
