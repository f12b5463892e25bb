#pragma once
// One registry key below a company prefix, on this machine or another, read
// for string and 32-bit values; closed (with any remote connection) when destroyed.
#include "vq/qel/Types.h"
#include "vq/qel/WString.h"

#include "win/types.h"

namespace vq {
namespace qel {
namespace osdep {

class RegKey {
public:
    // Root kinds.
    enum : int32 {
        CurrentUser = 0,
        LocalMachine = 1,
        ClassesRoot = 2,
        Users = 3,
        LocalMachine32 = 4, // the 32-bit view
    };
    static constexpr uint32 ReadOnlyAccess = 0x20009;  // READ_CONTROL, enumerate, query
    static constexpr uint32 ReadWriteAccess = 0x2000F; // KEY_WRITE, enumerate, query

    // prefix null: "Software\Velquorn\"; machine null: this machine
    // ("\\name" for another). WinError when the machine cannot be reached or
    // the key cannot be opened or created; nothing stays open then.
    RegKey(int32 kind, const WString& subkey, bool readonly, bool create, const WChar* prefix = nullptr,
           const WChar* machine = nullptr);
    // Never throws.
    ~RegKey();
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // REG_SZ or REG_EXPAND_SZ (not expanded), up to its first NUL. WinError
    // when missing or unreadable, InvalidOperation for another type.
    WString readString(const WString& name);
    // REG_DWORD of exactly four bytes. WinError when missing or unreadable,
    // InvalidOperation for another type or size.
    uint32 readDWORD(const WString& name);

private:
    struct KeyRecord;
    void closeAll() noexcept;

    win::HKEY root;
    KeyRecord* key;
    WString machine;
};

} // namespace osdep

// value = key.readDWORD(name); a missing or mistyped value leaves value as it was.
void readOptionalDWORD(osdep::RegKey& key, const WString& name, uint32& value);
// The public application-data folder for the maker's products: the registry's
// VQPUBAPPDATADIR, else the shell's common application-data folder joined with
// "Velquorn", else the empty text.
WString getPublicAppDataDir();

} // namespace qel
} // namespace vq
