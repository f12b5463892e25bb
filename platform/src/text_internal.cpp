/*
 * Converts text between UTF-16, UTF-8 and the process's narrow code page, and compares names while
 * ignoring case. The UTF-8 and UTF-16 converters replace malformed input with U+FFFD instead of
 * failing. Case folding goes through ICU's u_strFoldCase. GetACP picks the narrow page: 1252 uses
 * the table for 0x80..0x9F and Latin-1 for the rest, while any other value treats narrow text as
 * UTF-8, so those conversions pass UTF-8 through unchanged.
 */
#include "text_internal.h"

#include "win/codepage.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace win {
namespace detail {

std::string utf16ToUtf8(const WCHAR* text, std::size_t length)
{
    std::string out;
    // length is only a lower bound; characters above U+007F take two to four bytes.
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t c = text[i];
        // A high surrogate followed by a low one forms one code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as four bytes.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        // The byte count depends on the code point. For example, U+00E9 goes down the two-byte
        // branch: 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string utf16ToUtf8(const WCHAR* text)
{
    if (!text)
        return std::string();
    std::size_t n = 0;
    // A null pointer gives an empty string; otherwise the length is counted up to the terminating
    // 0.
    while (text[n])
        ++n;
    return utf16ToUtf8(text, n);
}

std::u16string utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::uint32_t c = s[i];
        int extra = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            c &= 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            c &= 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            c &= 0x07;
        } else {
            // A stray continuation byte, or a lead byte of 0xF8 or above, becomes one U+FFFD.
            out += u'\xFFFD';
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            // On a short or broken sequence only the lead byte is skipped, and the bytes after it
            // are parsed again. For example, a trailing "\xE2\x82" gives U+FFFD twice.
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (!ok) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        // Code points above 0xFFFF are split into a surrogate pair, the reverse of the combination
        // done in utf16ToUtf8.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::u16string foldCase(const std::u16string& text)
{
    if (text.empty())
        return text;
    UErrorCode status = U_ZERO_ERROR;
    // Full folding can lengthen text, so the buffer gets three units per input unit plus one. If
    // ICU reports any failure, the input is returned unfolded.
    std::u16string out(text.size() * 3 + 1, u'\0');
    int32_t n = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()),
                              text.data(), static_cast<int32_t>(text.size()),
                              U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return text;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::u16string foldCaseUtf8(const std::string& text) { return foldCase(utf8ToUtf16(text)); }

bool equalsNoCase(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    bool ascii = true;
    for (char c : a)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    for (char c : b)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // For pure ASCII only A-Z is folded, so different lengths can never match. Otherwise full
    // folding is used, where lengths may differ and still compare equal, as with "ß" and "ss".
    if (ascii) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z')
                x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = static_cast<char>(y - 'A' + 'a');
            if (x != y)
                return false;
        }
        return true;
    }
    return foldCaseUtf8(a) == foldCaseUtf8(b);
}

namespace {

// Windows-1252 at 0x80..0x9F; the rest of the page is Latin-1.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool utf8Process() { return GetACP() != 1252; }

} // namespace

// These stay off the public conversion functions so that the stand-in's own
// work never shows in their call counts or consumes a failure a test injected.
std::u16string ansiToUtf16(const char* text)
{
    if (!text)
        return std::u16string();
    if (utf8Process())
        return utf8ToUtf16(text);
    std::u16string out;
    for (const char* p = text; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        // Only bytes 0x80..0x9F go through the table; every other byte becomes the code unit with
        // the same value.
        out += (b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

std::string ansiToUtf8(const char* text)
{
    if (!text)
        return std::string();
    // With a UTF-8 process code page the text already is UTF-8.
    if (utf8Process())
        return text;
    const std::u16string wide = ansiToUtf16(text);
    return utf16ToUtf8(wide.data(), wide.size());
}

std::string utf16ToAnsi(const std::u16string& text)
{
    if (utf8Process())
        return utf16ToUtf8(text.data(), text.size());
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i) {
            if (k1252High[i] == c) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

std::string utf8ToAnsi(const std::string& text)
{
    if (utf8Process())
        return text;
    return utf16ToAnsi(utf8ToUtf16(text));
}

} // namespace detail
} // namespace win
