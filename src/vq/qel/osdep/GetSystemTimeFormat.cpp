#include "vq/qel/osdep/GetSystemTimeFormat.h"

#include "vq/qel/exception/Exception.h"
#include "vq/qel/osdep/WinError.h"

#include "win/time.h"

#include <cstring>
#include <string>

namespace vq {
namespace qel {
namespace osdep {
namespace {

// The strftime conversion for a run of a picture letter; null when the letter
// is no picture letter, "" when the run length has no entry.
const char* conversionFor(char letter, std::size_t run)
{
    static const char* const kNone[4] = {"", "", "", ""};
    static const char* const kH[4] = {"%#H", "%H", "", ""};
    static const char* const kh[4] = {"%#I", "%I", "", ""};
    static const char* const km[4] = {"%#M", "%M", "", ""};
    static const char* const ks[4] = {"%#S", "%S", "", ""};
    static const char* const kt[4] = {"%p", "%p", "", ""};
    static const char* const kM[4] = {"%#m", "%m", "%b", "%B"};
    static const char* const kd[4] = {"%#d", "%d", "%a", "%A"};
    static const char* const ky[4] = {"%#y", "%y", "", "%Y"};
    const char* const* table = nullptr;
    switch (letter) {
    case 'H': table = kH; break;
    case 'h': table = kh; break;
    case 'm': table = km; break;
    case 's': table = ks; break;
    case 't': table = kt; break;
    case 'M': table = kM; break;
    case 'd': table = kd; break;
    case 'y': table = ky; break;
    case 'g': table = kNone; break; // the era: nothing
    default: return nullptr;
    }
    return run >= 1 && run <= 4 ? table[run - 1] : "";
}

// Text copied from the picture passes strftime unchanged.
void appendLiteral(std::string& out, char ch)
{
    if (ch == '%')
        out += "%%";
    else
        out += ch;
}

} // namespace

WString pictureToStrftime(const char* picture, std::size_t count)
{
    if (!picture || count < 2)
        return WString();
    const std::size_t n = count - 1;
    // The conversions are ASCII, so the whole result is one text in the ANSI
    // code page; decoding it at once keeps multi-byte literals whole.
    std::string out;
    std::size_t i = 0;
    while (i < n) {
        const char ch = picture[i];
        if (ch == '\'') {
            ++i;
            while (i < n && picture[i] != '\'')
                appendLiteral(out, picture[i++]);
            if (i < n)
                ++i; // the closing quote
            continue;
        }
        std::size_t run = 1;
        while (i + run < n && picture[i + run] == ch)
            ++run;
        if (const char* conversion = conversionFor(ch, run)) {
            out += conversion;
            i += run;
            continue;
        }
        appendLiteral(out, ch);
        ++i;
    }
    return WString(out.data(), out.data() + out.size());
}

WString GetSystemTimeFormat()
{
    char picture[512];
    const int count = win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, win::LOCALE_STIMEFORMAT, picture, sizeof picture);
    if (count == 0)
        throw stampAndCopy(WinError(), "vq\\qel\\osdep\\GetSystemTimeFormat", 47);
    return pictureToStrftime(picture, static_cast<std::size_t>(count));
}

} // namespace osdep
} // namespace qel
} // namespace vq
