/*
 * Converts between byte text and UTF-16 for the code pages served: UTF-8, 1252, 20127 and 932.
 * MultiByteToWideChar and WideCharToMultiByte count each call through one shared failure switch,
 * check arguments and flags, and map CP_ACP and CP_OEMCP through GetACP. They then either copy
 * plain ASCII directly or decode or encode into a temporary string that is measured and then
 * copied to the caller's buffer. UTF-8 and the single-byte pages are converted by hand, while 932
 * goes through an ICU converter that is opened and closed within each call. Every failure sets the
 * last error and returns 0.
 */
#include "win/codepage.h"

#include "call_failure.h"

#include "win/error.h"
#include "win/settings.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace win {
namespace {

// Windows-1252's bytes 0x80 to 0x9F; the five it leaves undefined map to the
// C1 control of the same number, as the platform does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// U+FFFD, the Unicode replacement character, stands in for input that cannot be converted when the
// caller did not ask for strict handling.
constexpr char32_t kReplacement = 0xFFFD;

// Created on the heap and never deleted, so the switch stays usable even while static objects are
// being destroyed at exit.
CallFailureSwitch& conversions()
{
    static CallFailureSwitch* s = new CallFailureSwitch;
    return *s;
}

template <typename Unit>
bool isAscii(const Unit* text, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<std::uint32_t>(text[i]) >= 0x80)
            return false;
    return true;
}

int fail(DWORD error);

// Plain ASCII converts alike in every code page served but 932: no detour.
// Answers as a conversion does: the count, or the count needed for no buffer.
template <typename From, typename To>
int copyAscii(const From* text, std::size_t n, To* out, int outLength)
{
    // An output length of 0 is a size query, so nothing is written and the count that would be
    // written is returned.
    if (outLength == 0)
        return static_cast<int>(n);
    if (n > static_cast<std::size_t>(outLength))
        return fail(ERROR_INSUFFICIENT_BUFFER);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<To>(text[i]);
    return static_cast<int>(n);
}

// Both the ANSI and the OEM page resolve to the process code page, so an OEM conversion here
// behaves exactly like an ANSI one.
UINT resolve(UINT codePage)
{
    if (codePage == CP_ACP || codePage == CP_OEMCP)
        return GetACP();
    return codePage;
}

bool served(UINT codePage)
{
    return codePage == CP_UTF8 || codePage == 1252 || codePage == 20127 || codePage == 932;
}

// The converter is opened by name on every call and must be closed by the caller. A failure to
// open is reported through `status`.
UConverter* openCp932(UErrorCode& status)
{
    return ucnv_open("windows-31j", &status);
}

int fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

// ---- decoding ----

void putUtf16(std::u16string& out, char32_t cp)
{
    // Splits a supplementary code point into a surrogate pair, e.g. U+1F600 minus 0x10000 is
    // 0xF600, whose high ten bits 0x3D give 0xD83D and low ten bits 0x200 give 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Invalid sequences become U+FFFD, one per maximal invalid subpart; false when
// `strict` and the text holds one.
bool decodeUtf8(const unsigned char* s, std::size_t n, bool strict, std::u16string& out)
{
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int need;
        char32_t cp;
        // These bounds narrow the first continuation byte: 0xE0 needs at least 0xA0 and 0xF0 at
        // least 0x90, which rejects overlong forms; 0xED stops at 0x9F, which rejects surrogates;
        // 0xF4 stops at 0x8F, which caps code points at U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                lo = 0xA0;
            else if (lead == 0xED)
                hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            cp = lead & 0x07;
            if (lead == 0xF0)
                lo = 0x90;
            else if (lead == 0xF4)
                hi = 0x8F;
        } else {
            // Leads 0x80 to 0xC1 and 0xF5 to 0xFF can never start a sequence, so each one gives
            // its own replacement character.
            if (strict)
                return false;
            out.push_back(static_cast<char16_t>(kReplacement));
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            const unsigned char lower = k == 0 ? lo : 0x80;
            const unsigned char upper = k == 0 ? hi : 0xBF;
            if (j >= n || s[j] < lower || s[j] > upper) {
                ok = false;
                break;
            }
            // Adds six payload bits per continuation byte, e.g. C3 A9: 0x03 shifted by 6, OR 0x29,
            // gives U+00E9.
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        if (!ok) {
            if (strict)
                return false;
            out.push_back(static_cast<char16_t>(kReplacement));
            // The byte that broke the sequence is not consumed, so it is read again as a new lead.
            // For example, E2 82 41 gives one U+FFFD and then 'A'.
            i = j; // the maximal subpart that was valid so far
            continue;
        }
        putUtf16(out, cp);
        i = j;
    }
    return true;
}

bool decodeSingleByte(UINT codePage, const unsigned char* s, std::size_t n, bool strict, std::u16string& out)
{
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
        } else if (codePage == 1252) {
            // Bytes 0xA0 to 0xFF equal their code points in 1252; only 0x80 to 0x9F need the
            // table. In 20127 every byte from 0x80 up is invalid.
            out.push_back(b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
        } else {
            if (strict)
                return false;
            out.push_back(static_cast<char16_t>(kReplacement));
        }
    }
    return true;
}

bool decodeIcu(const char* s, std::size_t n, bool strict, std::u16string& out, DWORD& error)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = openCp932(status);
    if (U_FAILURE(status)) {
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    if (strict) {
        // In strict mode the converter stops at the first invalid byte, and the error status
        // becomes ERROR_NO_UNICODE_TRANSLATION below. Otherwise the converter's default callback
        // deals with bad bytes.
        ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    // The converter writes into this presized buffer, which is then cut down to the units actually
    // produced.
    out.resize(n * 2 + 2);
    UChar* target = &out[0];
    UChar* targetEnd = target + out.size();
    const char* source = s;
    ucnv_toUnicode(conv, &target, targetEnd, &source, s + n, nullptr, true, &status);
    // The converter is closed before the status is checked, so it is released on both the success
    // and the failure path.
    ucnv_close(conv);
    if (U_FAILURE(status)) {
        error = ERROR_NO_UNICODE_TRANSLATION;
        return false;
    }
    out.resize(static_cast<std::size_t>(target - &out[0]));
    return true;
}

// ---- encoding ----

void putUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Next code point; an unpaired surrogate gives `valid` false.
char32_t nextCodePoint(const char16_t* s, std::size_t n, std::size_t& i, bool& valid)
{
    // A high surrogate consumes the next unit only when that unit is a low surrogate. An unpaired
    // surrogate consumes just itself, so the unit after it is read again as a new code point.
    const char16_t u = s[i++];
    valid = true;
    if (u >= 0xD800 && u <= 0xDBFF) {
        if (i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
            const char16_t low = s[i++];
            return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00);
        }
        valid = false;
        return u;
    }
    if (u >= 0xDC00 && u <= 0xDFFF)
        valid = false;
    return u;
}

bool encodeUtf8(const char16_t* s, std::size_t n, bool strict, std::string& out)
{
    std::size_t i = 0;
    while (i < n) {
        bool valid;
        const char32_t cp = nextCodePoint(s, n, i, valid);
        if (!valid) {
            if (strict)
                return false;
            putUtf8(out, kReplacement);
        } else {
            putUtf8(out, cp);
        }
    }
    return true;
}

int encode1252(char32_t cp)
{
    // ASCII and 0xA0 to 0xFF keep their values; other code points are looked up in the high table
    // and give 0x80 plus their index, or -1 when 1252 has no byte for them.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == cp)
            return 0x80 + k;
    return -1;
}

// One default character for each code point the code page lacks.
void encodeSingleByte(UINT codePage, const char16_t* s, std::size_t n, char defaultChar, std::string& out,
                      bool& usedDefault)
{
    std::size_t i = 0;
    while (i < n) {
        bool valid;
        const char32_t cp = nextCodePoint(s, n, i, valid);
        int b = -1;
        // An invalid surrogate or an unmappable code point becomes the default character, and a
        // surrogate pair counts as one code point, so it gives one default character.
        if (valid)
            b = codePage == 1252 ? encode1252(cp) : (cp < 0x80 ? static_cast<int>(cp) : -1);
        if (b < 0) {
            out.push_back(defaultChar);
            usedDefault = true;
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
}

bool encodeIcu(const char16_t* s, std::size_t n, char defaultChar, std::string& out, bool& usedDefault)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = openCp932(status);
    if (U_FAILURE(status))
        return false;
    // With the stop callback and fallbacks off, an unmappable code point makes the conversion fail
    // instead of producing a substitute or near match, so the caller's default character is used.
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFallback(conv, false);
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i;
        bool valid;
        nextCodePoint(s, n, i, valid);
        char bytes[8];
        status = U_ZERO_ERROR;
        // Each code point is converted on its own after a reset, so no converter state carries
        // from one character into the next.
        ucnv_resetFromUnicode(conv);
        const int32_t written = valid
            ? ucnv_fromUChars(conv, bytes, sizeof bytes, s + start,
                              static_cast<int32_t>(i - start), &status)
            : 0;
        if (!valid || U_FAILURE(status) || written <= 0) {
            out.push_back(defaultChar);
            usedDefault = true;
        } else {
            out.append(bytes, static_cast<std::size_t>(written));
        }
    }
    ucnv_close(conv);
    return true;
}

} // namespace

UINT GetACP()
{
    // Asked for at every conversion: the process's own code page is worked out once.
    std::string overridden;
    // A test override is checked on every call; otherwise the environment value is read once and
    // kept. Only "1252" selects 1252, and any other value, including "932", gives UTF-8.
    if (!settingOverride("TSV_CODEPAGE", &overridden)) {
        static const UINT atStart = processSetting("TSV_CODEPAGE", "65001") == "1252" ? 1252u : CP_UTF8;
        return atStart;
    }
    return overridden == "1252" ? 1252u : CP_UTF8;
}

BOOL IsValidCodePage(UINT codePage)
{
    return served(codePage) ? TRUE : FALSE;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outLength)
{
    // The call is counted, and may be made to fail, before its arguments are checked, so an
    // injected failure applies even to invalid calls.
    if (conversions().callFails())
        return 0;
    // The arguments are rejected when the text is null, the length is 0 or below -1, the output
    // length is negative, an output length is given without a buffer, or the output buffer is the
    // input itself.
    if (!text || length == 0 || length < -1 || outLength < 0 || (!out && outLength != 0)
        || (out && static_cast<const void*>(out) == static_cast<const void*>(text)))
        return fail(ERROR_INVALID_PARAMETER);
    const UINT cp = resolve(codePage);
    if (!served(cp))
        return fail(ERROR_INVALID_PARAMETER);
    // For UTF-8 only MB_ERR_INVALID_CHARS is accepted; the other pages also accept MB_PRECOMPOSED,
    // and any other flag fails with ERROR_INVALID_FLAGS.
    const DWORD allowed = cp == CP_UTF8 ? MB_ERR_INVALID_CHARS : (MB_ERR_INVALID_CHARS | MB_PRECOMPOSED);
    if (flags & ~allowed)
        return fail(ERROR_INVALID_FLAGS);
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    // A length of -1 counts the terminating NUL, so the result includes it; an explicit length
    // converts exactly that many bytes.
    const std::size_t n = length == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);

    // The ASCII shortcut is skipped for 932. Text that is too long for an int takes the full path,
    // which then fails the size check.
    if (cp != 932 && isAscii(bytes, n) && n <= 0x7FFFFFFF)
        return copyAscii(bytes, n, out, outLength);

    std::u16string wide;
    wide.reserve(n); // never more units than bytes
    bool ok;
    // Only the 932 decoder can change this error; for it a converter that fails to open gives
    // ERROR_INVALID_PARAMETER.
    DWORD error = ERROR_NO_UNICODE_TRANSLATION;
    if (cp == CP_UTF8)
        ok = decodeUtf8(bytes, n, strict, wide);
    else if (cp == 932)
        ok = decodeIcu(text, n, strict, wide, error);
    else
        ok = decodeSingleByte(cp, bytes, n, strict, wide);
    if (!ok)
        return fail(error);
    if (wide.size() > 0x7FFFFFFF)
        return fail(ERROR_INVALID_PARAMETER);
    const int needed = static_cast<int>(wide.size());
    if (outLength == 0)
        return needed;
    // A buffer that is too small receives nothing and the call fails with
    // ERROR_INSUFFICIENT_BUFFER. E.g. byte E9 in 1252 and C3 A9 in UTF-8 both need one unit,
    // U+00E9.
    if (needed > outLength)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, wide.data(), wide.size() * sizeof(WCHAR));
    return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outLength,
                        LPCSTR defaultChar, BOOL* usedDefaultChar)
{
    if (conversions().callFails())
        return 0;
    if (!text || length == 0 || length < -1 || outLength < 0 || (!out && outLength != 0)
        || (out && static_cast<const void*>(out) == static_cast<const void*>(text)))
        return fail(ERROR_INVALID_PARAMETER);
    const UINT cp = resolve(codePage);
    if (!served(cp))
        return fail(ERROR_INVALID_PARAMETER);
    std::size_t n = 0;
    if (length == -1) {
        while (text[n])
            ++n;
        ++n;
    } else {
        n = static_cast<std::size_t>(length);
    }

    if (cp == CP_UTF8) {
        if (flags & ~WC_ERR_INVALID_CHARS)
            return fail(ERROR_INVALID_FLAGS);
        // UTF-8 accepts only WC_ERR_INVALID_CHARS and rejects any default-character argument; the
        // other pages accept only WC_NO_BEST_FIT_CHARS.
        if (defaultChar || usedDefaultChar)
            return fail(ERROR_INVALID_PARAMETER);
    } else if (flags & ~WC_NO_BEST_FIT_CHARS) {
        return fail(ERROR_INVALID_FLAGS);
    }
    // Plain ASCII never needs a default character, so the flag is cleared before the direct copy.
    if (cp != 932 && isAscii(text, n) && n <= 0x7FFFFFFF) {
        if (usedDefaultChar)
            *usedDefaultChar = FALSE;
        return copyAscii(text, n, out, outLength);
    }

    std::string narrow;
    narrow.reserve(n);
    if (cp == CP_UTF8) {
        if (!encodeUtf8(text, n, (flags & WC_ERR_INVALID_CHARS) != 0, narrow))
            return fail(ERROR_NO_UNICODE_TRANSLATION);
    } else {
        // Only the first byte of the caller's default is used, and '?' is used when none is given.
        const char fallback = defaultChar ? defaultChar[0] : '?';
        bool used = false;
        if (cp == 932) {
            if (!encodeIcu(text, n, fallback, narrow, used))
                return fail(ERROR_INVALID_PARAMETER);
        } else {
            encodeSingleByte(cp, text, n, fallback, narrow, used);
        }
        if (usedDefaultChar)
            *usedDefaultChar = used ? TRUE : FALSE;
    }
    if (narrow.size() > 0x7FFFFFFF)
        return fail(ERROR_INVALID_PARAMETER);
    const int needed = static_cast<int>(narrow.size());
    if (outLength == 0)
        return needed;
    if (needed > outLength)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, narrow.data(), narrow.size());
    return needed;
}

void setCodePage(UINT codePage)
{
    // 0 removes the override, so GetACP falls back to the value read at process start. Because
    // GetACP only recognises "1252", setting any other page makes it report UTF-8.
    if (codePage == 0)
        clearSetting("TSV_CODEPAGE");
    else
        setSetting("TSV_CODEPAGE", std::to_string(codePage));
}

unsigned conversionCallCount() { return conversions().calls(); }

// The nth conversion call from now fails with `error`, and 0 switches the failure off; a new
// request replaces any earlier one.
void failConversionCall(unsigned nth, DWORD error) { conversions().failNth(nth, error); }

void clearConversionFailure() { conversions().clear(); }

} // namespace win
