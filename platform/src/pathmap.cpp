/*
 * Maps Windows-style paths to native POSIX paths. Backslashes become slashes. A prefix of one or
 * two letters plus a colon is replaced by that drive's folder from the TSV_DRIVES setting (default
 * "C=/"). A leading double slash is replaced by the TSV_UNC_ROOT folder. toNativePathNoCase does
 * only this text mapping; toNativePath then passes the result through resolveCase, which swaps
 * each component missing as written for a directory entry that matches it ignoring case. The
 * setters and resetPathMapping change the same settings that every conversion reads afresh.
 */
#include "win/pathmap.h"

#include "text_internal.h"
#include "win/settings.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace win {
namespace {

bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Folder of a drive ("C", "AB") from the table; false when it has none.
bool driveFolder(const std::string& drive, std::string& folder)
{
    // The table holds "KEY=folder" entries separated by ';' and is re-read on each call; with
    // "C=/;d:=/mnt/d", the drive "D" finds "/mnt/d", because a trailing colon on the key is
    // dropped and both sides are upper-cased.
    const std::string driveTable = setting("TSV_DRIVES", "C=/");
    const std::string want = upper(drive);
    std::size_t pos = 0;
    // The `<=` lets the entry after the last ';' be examined; `pos = end + 1` then passes the size
    // and ends the loop.
    while (pos <= driveTable.size()) {
        std::size_t end = driveTable.find(';', pos);
        if (end == std::string::npos)
            end = driveTable.size();
        const std::string entry = driveTable.substr(pos, end - pos);
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            std::string key = entry.substr(0, eq);
            if (!key.empty() && key.back() == ':')
                key.pop_back();
            if (upper(key) == want) {
                folder = entry.substr(eq + 1);
                // A matching key with an empty folder ends the search with false; later entries
                // for the same drive are not tried.
                return !folder.empty();
            }
        }
        pos = end + 1;
    }
    return false;
}

bool exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow a final symlink, so a dangling link still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring case; the first in
// byte order when several do, so the answer does not depend on readdir.
bool findNoCase(const std::string& dir, const std::string& name, std::string& found)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    const std::u16string want = detail::foldCaseUtf8(name);
    std::vector<std::string> matches;
    while (dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..")
            continue;
        if (detail::foldCaseUtf8(entry) == want)
            matches.push_back(entry);
    }
    ::closedir(d);
    if (matches.empty())
        return false;
    std::sort(matches.begin(), matches.end());
    found = matches.front();
    return true;
}

std::string resolveCase(const std::string& path)
{
    // A path that exists as written is returned without any directory scan.
    if (path.empty() || exists(path))
        return path;
    const bool absolute = path[0] == '/';
    const bool trailing = path.back() == '/';
    std::vector<std::string> parts;
    std::size_t pos = 0;
    // Empty components from doubled slashes are dropped, so "a//b" is rebuilt as "a/b".
    while (pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        if (end > pos)
            parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    std::string result = absolute ? "/" : "";
    bool scanning = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string next = result + part;
        // "." and ".." are kept as written; once a folder had no match, every later component is
        // appended unchanged.
        if (scanning && part != "." && part != ".." && !exists(next)) {
            std::string found;
            // `result` here is "/" or ends in '/', or is empty for a relative first component,
            // which findNoCase scans as ".".
            if (findNoCase(result, part, found))
                next = result + found;
            else
                scanning = false; // nothing below a missing folder can exist
        }
        result = next;
        if (i + 1 < parts.size())
            result += '/';
    }
    if (trailing && !parts.empty())
        result += '/';
    return result;
}

} // namespace

std::string toNativePathNoCase(const std::string& in)
{
    std::string p = in;
    std::replace(p.begin(), p.end(), '\\', '/');
    // After the swap, "\\srv\pub\a" is "//srv/pub/a"; with TSV_UNC_ROOT "/net" it becomes
    // "/net/srv/pub/a", and with no root it becomes the empty text.
    if (p.size() >= 2 && p[0] == '/' && p[1] == '/') {
        // A network path: \\server\share\rest.
        const std::string root = setting("TSV_UNC_ROOT");
        if (root.empty())
            return std::string();
        std::size_t start = 2;
        while (start < p.size() && p[start] == '/')
            ++start;
        std::string rest = p.substr(start);
        if (rest.empty())
            return root;
        return (root.back() == '/' ? root : root + "/") + rest;
    }
    std::size_t letters = 0;
    // Counting up to three letters keeps "abc:" from being read as a drive; "C:\x" with the table
    // "C=/" gives folder "/" and rest "x", so "/x".
    while (letters < p.size() && letters < 3 && isLetter(p[letters]))
        ++letters;
    if ((letters == 1 || letters == 2) && p.size() > letters && p[letters] == ':') {
        std::string folder;
        // An unknown drive maps to the empty text.
        if (!driveFolder(p.substr(0, letters), folder))
            return std::string();
        std::string rest = p.substr(letters + 1);
        std::size_t skip = 0;
        while (skip < rest.size() && rest[skip] == '/')
            ++skip;
        rest = rest.substr(skip);
        if (rest.empty())
            return folder;
        return (folder.back() == '/' ? folder : folder + "/") + rest;
    }
    // Relative and already native paths come back with only their slashes changed.
    return p;
}

std::string toNativePath(const std::string& utf8) { return resolveCase(toNativePathNoCase(utf8)); }

// A null pointer is treated as the empty path, which maps to the empty text.
std::string toNativePath(const char* utf8) { return toNativePath(std::string(utf8 ? utf8 : "")); }

std::string toNativePath(const WCHAR* utf16) { return toNativePath(detail::utf16ToUtf8(utf16)); }

std::string toNativePathNoCase(const WCHAR* utf16) { return toNativePathNoCase(detail::utf16ToUtf8(utf16)); }

void setDriveTable(const std::string& driveTable) { setSetting("TSV_DRIVES", driveTable); }

void setUncRoot(const std::string& folder) { setSetting("TSV_UNC_ROOT", folder); }

void resetPathMapping()
{
    clearSetting("TSV_DRIVES");
    clearSetting("TSV_UNC_ROOT");
}

} // namespace win
