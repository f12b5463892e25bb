/*
 * Reads the user's short-date picture from the locale and passes it, with the count the locale
 * call returned (terminator included), to pictureToStrftime, which the time format also uses; a
 * zero count throws WinError.
 */
#include "vq/qel/osdep/GetSystemDateFormat.h"

#include "vq/qel/exception/Exception.h"
#include "vq/qel/osdep/GetSystemTimeFormat.h"
#include "vq/qel/osdep/WinError.h"

#include "win/time.h"

namespace vq {
namespace qel {
namespace osdep {

WString GetSystemDateFormat()
{
    char picture[512];
    const int count = win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, win::LOCALE_SSHORTDATE, picture, sizeof picture);
    if (count == 0)
        throw stampAndCopy(WinError(), "vq\\qel\\osdep\\GetSystemDateFormat", 47);
    return pictureToStrftime(picture, static_cast<std::size_t>(count));
}

} // namespace osdep
} // namespace qel
} // namespace vq
