/*
 * Handles Windows-style paths as wide text, where either slash is a separator and a drive has one
 * or two letters. isAbsolute, fileName, parent and join only scan characters; createDirectories
 * walks each folder prefix of a path in turn, skipping existing folders and calling makeDirectory,
 * which turns errno into library exceptions.
 */
#include "vq/qel/osdep/path.h"

#include "vq/qel/ScopedArray.h"
#include "vq/qel/exception/AccessDenied.h"
#include "vq/qel/exception/Exceptions.h"

#include "win/files.h"

#include <cerrno>
#include <cwctype>

namespace vq {
namespace qel {
namespace osdep {
namespace path {
namespace {

constexpr const char* kFile = "vq\\qel\\osdep\\path";

bool isSeparator(WChar c) { return c == u'\\' || c == u'/'; }

bool isLetter(WChar c) { return c != 0 && std::iswalpha(static_cast<wint_t>(c)) != 0; }

// Length of a leading drive ("C:" or "AB:"), 0 when there is none.
uint32 driveLength(const WChar* p, const WChar* end)
{
    if (end - p >= 2 && isLetter(p[0]) && p[1] == u':')
        return 2;
    if (end - p >= 3 && isLetter(p[0]) && isLetter(p[1]) && p[2] == u':')
        return 3;
    return 0;
}

bool isNetworkStart(const WChar* p, const WChar* end) { return end - p >= 2 && isSeparator(p[0]) && isSeparator(p[1]); }

} // namespace

// Examples: /x, \\srv, C:\x and AB:/x are absolute; \x, C:x and x are not. Each index is read only
// after the ones before it matched, so a short string stops at its NUL.
bool isAbsolute(const WChar* path)
{
    if (!path)
        return false;
    if (path[0] == u'/')
        return true; // this platform's absolute form
    if (path[0] == u'\\' && isSeparator(path[1]))
        return true;
    if (isLetter(path[0]) && path[1] == u':' && isSeparator(path[2]))
        return true;
    return isLetter(path[0]) && isLetter(path[1]) && path[2] == u':' && isSeparator(path[3]);
}

WString fileName(const WString& path)
{
    const WChar* begin = path.begin();
    const WChar* end = path.end();
    const uint32 drive = driveLength(begin, end);
    // A bare drive such as C: has no file name; C:foo, having no separator, is returned whole.
    if (drive != 0 && begin + drive == end)
        return WString();
    const WChar* p = end;
    while (p != begin && !isSeparator(p[-1]))
        --p;
    return WString(p, end);
}

WString parent(const WString& path)
{
    const WChar* begin = path.begin();
    const WChar* end = path.end();
    const WChar* p = begin + driveLength(begin, end);
    while (p != end && isSeparator(*p))
        ++p;
    // p is past the drive and any leading separators; a path with nothing more, such as C:\, is
    // its own parent.
    if (p == end)
        return path;
    const WChar* q = end;
    while (q != p && !isSeparator(q[-1]))
        --q;
    // One component after the root: C:\foo gives C:\.
    if (q == p)
        return WString(begin, p);
    // q is just past the last separator; drop it and the run before it.
    --q;
    while (q != p && isSeparator(q[-1]))
        --q;
    return WString(begin, q);
}

void joinInto(const WString& a, const WString& b, WString& result)
{
    // An empty base or an absolute b gives b unchanged: C:\data with D:\y gives D:\y.
    if (a.empty() || isAbsolute(b.data())) {
        result.assign(b);
        return;
    }
    WString joined(a);
    if (!isSeparator(a.end()[-1]))
        joined.append(1, u'\\');
    joined.append(b);
    result.swap(joined);
}

WString join(const WString& a, const WString& b)
{
    WString result;
    joinInto(a, b, result);
    return result;
}

int32 makeDirectory(const WChar* path)
{
    if (win::_wmkdir(path) == 0)
        return 0;
    // errno is read at once. Only EEXIST becomes ObjectAlreadyExists, which createDirectories
    // treats as a possible race; every other failure becomes AccessDenied naming the path.
    const int error = errno;
    if (error == EEXIST)
        throw stampAndCopy(exception::ObjectAlreadyExists(), kFile, 410);
    if (error == ENOENT)
        throw stampAndCopy(exception::AccessDenied(WString(path)), kFile, 412);
    throw stampAndCopy(exception::AccessDenied(WString(path)), kFile, 419);
}

void createDirectories(const WChar* path)
{
    if (!path)
        throw stampAndCopy(exception::InvalidArgument(), kFile, 532);
    if (!isAbsolute(path))
        throw stampAndCopy(exception::InvalidArgument(), kFile, 529);
    uint32 length = 0;
    while (path[length])
        ++length;
    ScopedArray<WChar> buffer(new WChar[length + 1]);
    for (uint32 i = 0; i <= length; ++i)
        buffer[i] = path[i];
    // The last component, after the last separator, is not created.
    uint32 cut = length;
    while (cut != 0 && !isSeparator(buffer[cut - 1]))
        --cut;
    if (cut == 0)
        throw stampAndCopy(exception::InvalidArgument(), kFile, 556);
    // Example: C:\a\b\f.txt is cut to C:\a\b\, so C:\a and C:\a\b are made and f.txt is not.
    buffer[cut] = 0;
    const WChar* text = buffer.get();
    const WChar* end = text + cut;

    const WChar* splitStart = text;
    // For \\server\share\..., the walk starts at the separator after the server name, so the
    // server alone is never a prefix; a server with nothing after it is rejected.
    if (isNetworkStart(text, end)) {
        const WChar* s = text + 2;
        while (s != end && !isSeparator(*s))
            ++s;
        if (s == end)
            throw stampAndCopy(exception::InvalidArgument(), kFile, 571);
        splitStart = s;
    }
    for (const WChar* sep = splitStart; sep != end; ++sep) {
        if (!isSeparator(*sep))
            continue;
        const WChar* componentEnd = sep + 1;
        while (componentEnd != end && !isSeparator(*componentEnd))
            ++componentEnd;
        // A component ending in a dot, such as ., .. or name., is rejected; an empty component
        // from a trailing separator is not.
        if (componentEnd != sep + 1 && componentEnd[-1] == u'.')
            throw stampAndCopy(exception::InvalidArgument(), kFile, 605);
        const WString prefix(text, componentEnd);
        const win::DWORD attributes = win::GetFileAttributesW(prefix.data());
        // Existing folders are skipped without a make call; the trailing separator's prefix, such
        // as C:\a\b\, lands here as the folder just made.
        if (isAbsolute(prefix.data()) && attributes != win::INVALID_FILE_ATTRIBUTES &&
            (attributes & win::FILE_ATTRIBUTE_DIRECTORY))
            continue;
        try {
            makeDirectory(prefix.data());
        } catch (const exception::ObjectAlreadyExists&) {
            // Made meanwhile by someone else: fine, as long as it is a folder.
            const win::DWORD now = win::GetFileAttributesW(prefix.data());
            if (now == win::INVALID_FILE_ATTRIBUTES || !(now & win::FILE_ATTRIBUTE_DIRECTORY))
                throw;
        }
    }
}

} // namespace path
} // namespace osdep
} // namespace qel
} // namespace vq
