/*
 * Emulates part of the Win32 registry API over text files in .reg format. The local machine's file
 * comes from TSV_REGISTRY_FILE, and a remote machine's file is "<machine>.reg" in
 * TSV_REMOTE_REGISTRY_DIR. Each open, create or connect reads the whole file into a Store keyed by
 * case-folded full path and returns an HKEY that points to a heap Handle registered in a global
 * set. Queries through a handle use the Store captured when it was opened, so later file edits are
 * not seen through it. Creating a key appends a section to the file and re-reads it. One mutex
 * guards the handle set and the last-open record.
 */
#include "win/registry.h"

#include "network_internal.h"
#include "text_internal.h"
#include "win/error.h"
#include "win/pathmap.h"
#include "win/settings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace win {
namespace {

constexpr LONG kOk = 0;

struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

struct Key {
    // The default value, written '@', is stored under the empty name.
    std::map<std::u16string, Value> values; // by folded name
};

// One machine's registry as read from its file; keys by folded full path.
struct Store {
    std::map<std::u16string, Key> keys;
};

struct Handle {
    std::string file;    // the machine's file; empty: no file
    std::string machine; // empty for this machine
    std::u16string path; // full path, "HKEY_LOCAL_MACHINE\..."
    REGSAM access = 0;
    std::shared_ptr<const Store> store; // as read when the key was opened
};

std::mutex& regMutex()
{
    static std::mutex m;
    return m;
}

// findHandle accepts an HKEY only if this set holds it, so a closed or foreign pointer is rejected
// and never dereferenced.
std::set<Handle*>& handles()
{
    static std::set<Handle*> h;
    return h;
}

RegistryOpen& lastOpen()
{
    static RegistryOpen r;
    return r;
}

// The predefined roots are matched by value; any other HKEY yields null and may still be an opened
// handle.
const char16_t* rootName(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT)
        return u"HKEY_CLASSES_ROOT";
    if (key == HKEY_CURRENT_USER)
        return u"HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE)
        return u"HKEY_LOCAL_MACHINE";
    if (key == HKEY_USERS)
        return u"HKEY_USERS";
    return nullptr;
}

// Empty components from leading, trailing or doubled backslashes are dropped, so "A\\B\" gives
// {"A","B"}.
std::vector<std::u16string> splitPath(const std::u16string& path)
{
    std::vector<std::u16string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find(u'\\', pos);
        if (end == std::u16string::npos)
            end = path.size();
        if (end > pos)
            parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

std::u16string joinPath(const std::vector<std::u16string>& parts)
{
    std::u16string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += u'\\';
        out += p;
    }
    return out;
}

// Normalizing separators before folding makes "HKEY_LOCAL_MACHINE\\Software\" and
// "hkey_local_machine\software" the same map key.
std::u16string folded(const std::u16string& path) { return detail::foldCase(joinPath(splitPath(path))); }

// Writes UTF-16LE plus a two-byte terminator: "hi" becomes 68 00 69 00 00 00.
void appendUtf16(std::vector<BYTE>& bytes, const std::u16string& text)
{
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
}

// "..." with \\ and \" escapes; `pos` is at the opening quote, left after the closing one.
bool parseQuoted(const std::string& line, std::size_t& pos, std::string& out)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"')
            return true;
        if (c == '\\' && pos < line.size() && (line[pos] == '\\' || line[pos] == '"'))
            c = line[pos++];
        out += c;
    }
    return false;
}

bool parseHexBytes(const std::string& text, std::vector<BYTE>& bytes)
{
    std::stringstream in(text);
    std::string item;
    // Items are comma-separated with whitespace removed, and empty items such as after a trailing
    // comma are skipped; any item that is not one or two hex digits rejects the whole list.
    while (std::getline(in, item, ',')) {
        std::string t;
        for (char c : item)
            if (!std::isspace(static_cast<unsigned char>(c)))
                t += c;
        if (t.empty())
            continue;
        if (t.size() > 2 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        bytes.push_back(static_cast<BYTE>(std::stoul(t, nullptr, 16)));
    }
    return true;
}

// Callers pass a non-empty line starting with '"' or '@'. A malformed line is dropped, so an
// earlier value of the same name is kept.
void parseValue(const std::string& line, Key& key)
{
    std::size_t pos = 0;
    std::string name;
    if (line[0] == '@') {
        pos = 1;
    } else if (!parseQuoted(line, pos, name)) {
        return;
    }
    if (pos >= line.size() || line[pos] != '=')
        return;
    ++pos;
    const std::string data = line.substr(pos);
    Value value;
    if (!data.empty() && data[0] == '"') {
        std::size_t p = 0;
        std::string text;
        if (!parseQuoted(data, p, text))
            return;
        value.type = REG_SZ;
        appendUtf16(value.bytes, detail::utf8ToUtf16(text));
    } else if (data.compare(0, 6, "dword:") == 0) {
        const std::string digits = data.substr(6);
        // At most eight digits keeps the value within 32 bits; "dword:00000102" is stored
        // little-endian as 02 01 00 00.
        if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return;
        const unsigned long v = std::stoul(digits, nullptr, 16);
        value.type = REG_DWORD;
        for (int i = 0; i < 4; ++i)
            value.bytes.push_back(static_cast<BYTE>((v >> (8 * i)) & 0xFF));
    } else if (data.compare(0, 4, "hex:") == 0) {
        value.type = REG_BINARY;
        if (!parseHexBytes(data.substr(4), value.bytes))
            return;
    } else if (data.compare(0, 4, "hex(") == 0) {
        // The type number comes from inside the parentheses: "hex(7):41,00,00,00" gives type 7
        // with four bytes.
        const std::size_t close = data.find("):");
        if (close == std::string::npos)
            return;
        const std::string type = data.substr(4, close - 4);
        if (type.empty() || type.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return;
        value.type = static_cast<DWORD>(std::stoul(type, nullptr, 16));
        if (!parseHexBytes(data.substr(close + 2), value.bytes))
            return;
    } else {
        return; // "=-" (a deletion) and anything unknown
    }
    // A later line with the same folded name replaces the earlier value.
    key.values[detail::foldCase(detail::utf8ToUtf16(name))] = std::move(value);
}

std::shared_ptr<Store> readStore(const std::string& file)
{
    auto store = std::make_shared<Store>();
    // A missing or unreadable file yields an empty store, not an error.
    if (file.empty())
        return store;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return store;
    std::string line, logical;
    Key* current = nullptr;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        first = false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A trailing backslash joins the next line only on a line mentioning "hex" or while a join
        // is already under way; any other line keeps its backslash.
        if (!line.empty() && line.back() == '\\' && (line.find("hex") != std::string::npos || !logical.empty())) {
            // A hex list goes on in the next line.
            line.pop_back();
            logical += line;
            continue;
        }
        logical += line;
        std::string text = logical;
        logical.clear();
        const std::size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        text.erase(0, start);
        if (text[0] == ';')
            continue;
        if (text[0] == '[') {
            const std::size_t end = text.rfind(']');
            current = nullptr;
            // "[-KEY]" sections and headers with no ']' clear `current`, so their value lines are
            // skipped.
            if (end == std::string::npos || text.size() < 2 || text[1] == '-')
                continue;
            const std::vector<std::u16string> parts = splitPath(detail::utf8ToUtf16(text.substr(1, end - 1)));
            // The key and every parent exist.
            std::vector<std::u16string> prefix;
            // Each prefix gets an entry, so "[A\B\C]" makes A, A\B and A\B\C.
            for (const auto& part : parts) {
                prefix.push_back(part);
                current = &store->keys[detail::foldCase(joinPath(prefix))];
            }
            continue;
        }
        // Value lines before the first section or under a skipped one have no current key and are
        // ignored.
        if (current && (text[0] == '"' || text[0] == '@'))
            parseValue(text, *current);
    }
    return store;
}

std::string localFile() { return setting("TSV_REGISTRY_FILE"); }

bool fileExists(const std::string& path)
{
    struct stat st;
    // Only a regular file counts, so a directory of that name does not.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The remote machine's file, or the empty text when the machine is unknown.
std::string remoteFile(const std::u16string& machine)
{
    const std::string dir = setting("TSV_REMOTE_REGISTRY_DIR");
    if (dir.empty() || machine.empty())
        return std::string();
    const std::string utf8 = detail::utf16ToUtf8(machine.data(), machine.size());
    // Names with separators, or "." and "..", are rejected so that the file name stays a plain
    // entry of the folder; a name with no existing file also gives the empty text.
    if (utf8.find_first_of("/\\") != std::string::npos || utf8 == "." || utf8 == "..")
        return std::string();
    const std::string file = toNativePath(dir + "/" + utf8 + ".reg");
    return fileExists(file) ? file : std::string();
}

Handle* findHandle(HKEY key)
{
    // Casting does not read through the pointer; the set compares pointer values only.
    auto* h = reinterpret_cast<Handle*>(key);
    return handles().count(h) ? h : nullptr;
}

HKEY addHandle(std::unique_ptr<Handle> handle)
{
    // The set now owns the Handle, and only RegCloseKey frees it.
    Handle* raw = handle.release();
    handles().insert(raw);
    return reinterpret_cast<HKEY>(raw);
}

// The base of an open or create: a predefined root of this machine or an open key.
bool resolveBase(HKEY key, Handle& base)
{
    if (const char16_t* root = rootName(key)) {
        base.file = localFile();
        base.path = root;
        return true;
    }
    if (Handle* h = findHandle(key)) {
        // Copying an open key carries its file and machine, so subkeys of a remote connection read
        // that machine's file.
        base = *h;
        return true;
    }
    return false;
}

// The 32-bit view of HKEY_LOCAL_MACHINE\Software is Software\WOW6432Node.
std::u16string applyView(std::vector<std::u16string> parts, REGSAM access)
{
    // With KEY_WOW64_32KEY, "HKLM\Software\Foo" becomes "HKLM\Software\WOW6432Node\Foo"; a path
    // that already names WOW6432Node third is left unchanged.
    if ((access & KEY_WOW64_32KEY) && parts.size() >= 2 && detail::foldCase(parts[0]) == u"hkey_local_machine" &&
        detail::foldCase(parts[1]) == u"software" &&
        (parts.size() < 3 || detail::foldCase(parts[2]) != u"wow6432node"))
        parts.insert(parts.begin() + 2, u"WOW6432Node");
    return joinPath(parts);
}

LONG openOrCreate(HKEY key, LPCSTR subKey, REGSAM access, PHKEY result, bool create, DWORD* disposition)
{
    std::lock_guard<std::mutex> lock(regMutex());
    RegistryOpen& record = lastOpen();
    // Resetting under the lock means the record holds only this call's outcome, and `finish`
    // stores its code on every return.
    record = RegistryOpen();
    record.access = access;
    record.create = create;
    auto finish = [&](LONG code) {
        record.result = code;
        return code;
    };
    if (!result)
        return finish(static_cast<LONG>(ERROR_INVALID_PARAMETER));
    *result = nullptr;
    Handle base;
    if (!resolveBase(key, base))
        return finish(static_cast<LONG>(ERROR_INVALID_HANDLE));
    std::vector<std::u16string> parts = splitPath(base.path);
    for (auto& p : splitPath(detail::ansiToUtf16(subKey)))
        parts.push_back(p);
    const std::u16string path = applyView(parts, access);
    record.path = detail::utf16ToUtf8(path.data(), path.size());
    record.machine = base.machine;
    // The file is re-read on each open, so each handle sees the file as it was at its own open.
    std::shared_ptr<Store> store = readStore(base.file);
    // A bare root counts as existing even when the file has no section for it.
    const bool exists = store->keys.count(folded(path)) != 0 || splitPath(path).size() == 1;
    if (!exists) {
        if (!create)
            return finish(static_cast<LONG>(ERROR_FILE_NOT_FOUND));
        // Creation needs a file; with none configured the result is ERROR_ACCESS_DENIED.
        if (base.file.empty())
            return finish(static_cast<LONG>(ERROR_ACCESS_DENIED));
        const bool fresh = !fileExists(base.file);
        std::ofstream out(base.file, std::ios::binary | std::ios::app);
        if (!out)
            return finish(static_cast<LONG>(ERROR_ACCESS_DENIED));
        if (fresh)
            out << "REGEDIT4\n";
        // Only the section header is appended; re-reading then makes the key and all its parents,
        // with WOW6432Node included if it was inserted.
        out << "\n[" << detail::utf16ToUtf8(path.data(), path.size()) << "]\n";
        out.close();
        store = readStore(base.file);
    }
    if (disposition)
        *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    auto handle = std::make_unique<Handle>();
    handle->file = base.file;
    handle->machine = base.machine;
    handle->path = path;
    handle->access = access;
    handle->store = store;
    *result = addHandle(std::move(handle));
    return finish(kOk);
}

LONG connect(const std::u16string& machineIn, HKEY root, PHKEY result)
{
    if (!result)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    std::u16string machine = machineIn;
    // Leading backslashes are stripped, so "\\host" and "host" name the same machine.
    while (!machine.empty() && machine[0] == u'\\')
        machine.erase(0, 1);
    std::lock_guard<std::mutex> lock(regMutex());
    const char16_t* name = rootName(root);
    if (!name)
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    auto handle = std::make_unique<Handle>();
    handle->path = name;
    handle->access = KEY_READ | KEY_WRITE;
    // An empty machine means this machine and allows any root; a remote machine allows only
    // HKEY_LOCAL_MACHINE and HKEY_USERS.
    if (machine.empty()) {
        handle->file = localFile();
    } else {
        if (root != HKEY_LOCAL_MACHINE && root != HKEY_USERS)
            return static_cast<LONG>(ERROR_INVALID_HANDLE);
        handle->file = remoteFile(machine);
        if (handle->file.empty())
            return static_cast<LONG>(ERROR_BAD_NETPATH);
        handle->machine = detail::utf16ToUtf8(machine.data(), machine.size());
        // The "\\machine\ipc$" entry is what openRemoteConnections counts.
        detail::addRemoteConnection(u"\\\\" + machine + u"\\ipc$");
    }
    handle->store = readStore(handle->file);
    *result = addHandle(std::move(handle));
    return kOk;
}

} // namespace

LONG RegConnectRegistryW(LPCWSTR machine, HKEY root, PHKEY result)
{
    return connect(machine ? std::u16string(machine) : std::u16string(), root, result);
}

LONG RegConnectRegistryA(LPCSTR machine, HKEY root, PHKEY result)
{
    return connect(detail::ansiToUtf16(machine), root, result);
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    return openOrCreate(key, subKey, access, result, false, nullptr);
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD, REGSAM access, SECURITY_ATTRIBUTES*,
                     PHKEY result, DWORD* disposition)
{
    // A null subKey or a nonzero reserved argument is rejected before locking.
    if (reserved != 0 || !subKey)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    return openOrCreate(key, subKey, access, result, true, disposition);
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size)
{
    // `reserved` must be null, and a data buffer needs a size.
    if (reserved || (data && !size))
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(regMutex());
    Handle base;
    std::shared_ptr<const Store> store;
    if (Handle* h = findHandle(key)) {
        base = *h;
        store = h->store;
    } else if (const char16_t* root = rootName(key)) {
        base.path = root;
        base.access = KEY_READ;
        store = readStore(localFile());
    } else {
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    }
    // The check uses the access given at open, so a handle opened without KEY_QUERY_VALUE cannot
    // read values.
    if (!(base.access & KEY_QUERY_VALUE))
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    auto k = store->keys.find(folded(base.path));
    if (k == store->keys.end())
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    auto v = k->second.values.find(detail::foldCase(detail::ansiToUtf16(name)));
    if (v == k->second.values.end())
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    const Value& value = v->second;
    std::vector<BYTE> out = value.bytes;
    DWORD stated = static_cast<DWORD>(out.size());
    // String types are converted from UTF-16 to ANSI piece by piece between NULs, keeping the
    // NULs. REG_SZ "hi" (6 stored bytes) becomes "hi\0" (3 bytes), while `stated` is max(3, 6) =
    // 6, so a size-only query reports the larger size.
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ) {
        // Stored wide; the narrow form is converted, NULs included.
        std::u16string wide;
        for (std::size_t i = 0; i + 1 < value.bytes.size(); i += 2)
            wide += static_cast<char16_t>(value.bytes[i] | (value.bytes[i + 1] << 8));
        std::string narrow;
        std::size_t start = 0;
        // The `<=` also handles the text after the last NUL; for "hi\0" that piece is empty and
        // adds nothing.
        while (start <= wide.size()) {
            std::size_t end = wide.find(u'\0', start);
            if (end == std::u16string::npos)
                end = wide.size();
            narrow += detail::utf16ToAnsi(wide.substr(start, end - start));
            if (end < wide.size())
                narrow += '\0';
            start = end + 1;
        }
        out.assign(narrow.begin(), narrow.end());
        stated = static_cast<DWORD>(std::max(out.size(), value.bytes.size()));
    }
    if (type)
        *type = value.type;
    if (!data) {
        if (size)
            *size = stated;
        return kOk;
    }
    // The size needed is the converted size (3 in the example above); nothing is copied when the
    // buffer is short.
    if (*size < out.size()) {
        *size = static_cast<DWORD>(out.size());
        return static_cast<LONG>(ERROR_MORE_DATA);
    }
    if (!out.empty())
        std::memcpy(data, out.data(), out.size());
    *size = static_cast<DWORD>(out.size());
    return kOk;
}

LONG RegCloseKey(HKEY key)
{
    // Predefined roots close with success and are never in the handle set.
    if (rootName(key))
        return kOk;
    std::lock_guard<std::mutex> lock(regMutex());
    auto* h = reinterpret_cast<Handle*>(key);
    // An unknown or already closed handle gives ERROR_INVALID_HANDLE and is not deleted a second
    // time.
    if (!handles().erase(h))
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    delete h;
    return kOk;
}

void setRegistryFile(const std::string& path)
{
    // An empty path clears the setting rather than storing empty text.
    if (path.empty())
        clearSetting("TSV_REGISTRY_FILE");
    else
        setSetting("TSV_REGISTRY_FILE", path);
}

void setRemoteRegistryDir(const std::string& path)
{
    if (path.empty())
        clearSetting("TSV_REMOTE_REGISTRY_DIR");
    else
        setSetting("TSV_REMOTE_REGISTRY_DIR", path);
}

unsigned openRegistryHandles()
{
    std::lock_guard<std::mutex> lock(regMutex());
    // Counts handles not yet closed; predefined roots are never counted.
    return static_cast<unsigned>(handles().size());
}

unsigned openRemoteConnections() { return detail::remoteConnectionCount(); }

RegistryOpen lastRegistryOpen()
{
    std::lock_guard<std::mutex> lock(regMutex());
    // The record is copied while the lock is held, so an open running at the same time cannot
    // change it partway through.
    return lastOpen();
}

} // namespace win
