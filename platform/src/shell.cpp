/*
 * Answers folder-path queries for the common application-data folder only. The path is taken from
 * the TSV_COMMON_APPDATA setting, or else built from TMPDIR (or /tmp), and is converted to the
 * narrow code page. Each call is counted, even a failing one. A failure code set through
 * setFolderPathFailure is returned for every query until a success code is set again.
 */
#include "win/shell.h"

#include "text_internal.h"
#include "win/settings.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace win {
namespace {

std::atomic<HRESULT> g_failure{S_OK};
std::atomic<unsigned> g_queries{0};

// A folder anyone may write to, so nothing lands in the file system's root.
std::string defaultCommonAppData()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    // Trailing slashes are trimmed before the folder name is appended, so "/tmp//" becomes "/tmp";
    // a lone "/" is kept.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/tarsivel-programdata";
}

} // namespace

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path)
{
    ++g_queries;
    if (!path)
        return E_INVALIDARG;
    // The buffer is emptied before the other checks, so every failure after the null check leaves
    // an empty string.
    path[0] = '\0';
    if (const HRESULT failure = g_failure.load(); FAILED(failure))
        return failure;
    // Only the low byte names the folder, so flag bits above it do not change the answer.
    if ((folder & 0xFF) != CSIDL_COMMON_APPDATA)
        return E_INVALIDARG;
    const std::string text = detail::utf8ToAnsi(setting("TSV_COMMON_APPDATA", defaultCommonAppData()));
    // The text and its NUL must fit in MAX_PATH characters, and an empty setting counts as
    // failure.
    if (text.empty() || text.size() >= MAX_PATH)
        return E_FAIL;
    std::memcpy(path, text.c_str(), text.size() + 1);
    return S_OK;
}

void setFolderPathFailure(HRESULT failure) { g_failure = failure; }

unsigned folderPathQueryCount() { return g_queries.load(); }

} // namespace win
