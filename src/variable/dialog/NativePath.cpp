/*
 * Turns a path into the name the file system knows. The platform path mapping gives a narrow
 * native name, and strict UTF-8 decoding turns that into UTF-16. The two entry points differ only
 * in which mapping they use, with or without looking up the case of names.
 */
#include "variable/dialog/NativePath.h"

#include <climits>

#include "win/codepage.h"
#include "win/pathmap.h"

namespace vq::variable::dialog {

namespace {

bool toUtf16(const std::string& native, std::u16string& result)
{
    result.clear();
    // An empty native name succeeds with an empty result.
    if (native.empty())
        return true;
    // The conversion API takes an int length, so longer input cannot be passed and fails.
    if (native.size() > INT_MAX)
        return false;
    // Strict: a name that is not valid UTF-8 names nothing a Windows path could.
    const int length = static_cast<int>(native.size());
    // The first call, with no buffer, only measures. A result of 0 means the input held an invalid
    // sequence or could not be converted.
    const int needed = win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, native.data(), length,
                                                nullptr, 0);
    if (needed <= 0)
        return false;
    result.resize(static_cast<std::size_t>(needed));
    // The second call fills the sized buffer. Success requires it to write exactly the measured
    // count.
    return win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, native.data(), length,
                                    result.data(), needed) == needed;
}

} // namespace

bool nativePath(const vq::qel::WString& path, std::u16string& result)
{
    return toUtf16(win::toNativePath(path.data()), result);
}

bool nativePathAsGiven(const vq::qel::WString& path, std::u16string& result)
{
    return toUtf16(win::toNativePathNoCase(path.data()), result);
}

} // namespace vq::variable::dialog
