/*
 * Lists the files matching a wildcard pattern through _wfindfirst64i32 and _wfindnext64i32. Each
 * found name is prefixed with the pattern's folder part, since the run time returns bare names.
 * find closes any earlier search first and closes its own before returning; the destructor closes
 * only a handle still open.
 */
#include "vq/qel/osdep/FileFinder.h"

#include "win/files.h"

namespace vq {
namespace qel {
namespace osdep {
namespace {

bool isSeparator(WChar c) { return c == u'\\' || c == u'/'; }

// Drive and folder of a pattern: everything up to its last separator, or a
// bare leading drive ("C:*.dll").
WString folderPart(const WString& pattern)
{
    const WChar* begin = pattern.begin();
    const WChar* p = pattern.end();
    while (p != begin && !isSeparator(p[-1]))
        --p;
    if (p != begin)
        return WString(begin, p);
    // Without a separator, a colon at index 1 or 2 keeps the drive prefix, e.g. "C:*.dll" gives
    // "C:".
    for (uint32 i = 1; i <= 2 && i < pattern.length(); ++i)
        if (pattern[i] == u':')
            return WString(begin, begin + i + 1);
    return WString();
}

} // namespace

FileFinder::FileFinder() noexcept : findHandle(-1) {}

FileFinder::~FileFinder()
{
    if (findHandle != -1)
        win::_findclose(findHandle);
}

DLLVector<WString> FileFinder::find(const WString& pattern)
{
    if (findHandle != -1) {
        win::_findclose(findHandle);
        findHandle = -1;
    }
    const WString folder = folderPart(pattern);
    DLLVector<WString> found;
    win::_wfinddata64i32_t data;
    findHandle = win::_wfindfirst64i32(pattern.data(), &data);
    if (findHandle == -1)
        return found;
    do
        found.push_back(folder + data.name);
    while (win::_wfindnext64i32(findHandle, &data) == 0);
    win::_findclose(findHandle);
    findHandle = -1;
    return found;
}

} // namespace osdep
} // namespace qel
} // namespace vq
