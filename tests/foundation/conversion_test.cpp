// Code-page names, wide/ANSI conversions, case-insensitive comparison,
// the Windows 2000 check and IntegerToString.
#include "TestSupport.h"

#include "vq/qel/CompareNoCase.h"
#include "vq/qel/ScopedArray.h"
#include "vq/qel/exception/Exceptions.h"
#include "vq/qel/osdep/AnsiToWide.h"
#include "vq/qel/osdep/IntegerToString.h"
#include "vq/qel/osdep/WideToAnsi.h"
#include "vq/qel/osdep/WinError.h"
#include "vq/qel/osdep/_GetCodePageID.h"
#include "vq/qel/osdep/isWindows2000.h"

#include "win/version.h"

#include <functional>
#include <string>

namespace {

using namespace vq::qel;
using tsvtest::FoundationTest;
using tsvtest::u16;

// ConversionTest adds nothing to FoundationTest, so each case starts with code page 65001, the
// en_US locale and a fixed OS version, and ends with the check that every task-allocated buffer
// was freed.
class ConversionTest : public FoundationTest {};

// WideToAnsi allocates the result and reports its bounds through first and last; an empty encoding
// follows the process code page, which is why setCodePage changes what this returns.
std::string toAnsi(const std::u16string& wide, const char* encoding = "")
{
    char* first = nullptr;
    char* last = nullptr;
    osdep::WideToAnsi(wide.data(), wide.data() + wide.size(), encoding, &first, &last);
    // Owning the buffer here frees it on return, keeping the live-block count that FoundationTest
    // compares unchanged.
    ScopedArray<char> buffer(first);
    // The converter NUL-terminates its output, and last points at that terminator, so the returned
    // string excludes it.
    EXPECT_EQ(*last, '\0');
    return std::string(first, last);
}

std::u16string toWide(const std::string& narrow, const char* encoding = "")
{
    WChar* first = nullptr;
    WChar* last = nullptr;
    osdep::AnsiToWide(narrow.data(), narrow.data() + narrow.size(), encoding, &first, &last);
    // Same ownership and termination rules as toAnsi, with a wide NUL.
    ScopedArray<WChar> buffer(first);
    EXPECT_EQ(*last, 0);
    return std::u16string(first, last);
}

TEST_F(ConversionTest, CodePageNamesMatchExactly)
{
    // Only these exact spellings map, and the empty name maps to 0, which the converters read as
    // the current code page.
    EXPECT_EQ(osdep::_GetCodePageID(""), 0u);
    EXPECT_EQ(osdep::_GetCodePageID("US-ASCII"), 20127u);
    EXPECT_EQ(osdep::_GetCodePageID("cp932"), 932u);
    // A lowercase or differently cased name, an unknown name and null all throw InvalidLocale, so
    // the name match is case-sensitive.
    for (const char* name : {"us-ascii", "CP932", "utf-8", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name ? name : "null");
        try {
            osdep::_GetCodePageID(name);
            FAIL() << "no exception";
        } catch (const exception::InvalidLocale& e) {
            // The exception carries the file and line of its throw site, and both are pinned.
            EXPECT_STREQ(e.sourceFile, "vq\\qel\\osdep\\_GetCodePageID");
            EXPECT_EQ(e.sourceLine, 58);
        }
    }
}

TEST_F(ConversionTest, EmptyRangeGivesANulBufferWithoutConverting)
{
    // The platform conversion count must not rise, because an empty range yields a lone NUL buffer
    // without any OS call.
    const unsigned calls = win::conversionCallCount();
    EXPECT_EQ(toAnsi(u""), "");
    EXPECT_EQ(toWide(""), u"");
    EXPECT_EQ(win::conversionCallCount(), calls);
    // The name is checked first, even for an empty text.
    EXPECT_THROW(toAnsi(u"", "latin1"), exception::InvalidLocale);
    EXPECT_THROW(toWide("", "latin1"), exception::InvalidLocale);
}

TEST_F(ConversionTest, RoundTripsInEachCodePage)
{
    struct Case {
        win::UINT codePage;
        std::u16string wide;
        std::string narrow;
    };
    // Each narrow literal is the exact byte form of the wide text in that code page. The emoji row
    // checks that a surrogate pair becomes one four-byte UTF-8 sequence.
    const Case cases[] = {
        {65001, u"plain", "plain"},
        {65001, u"gr\u00FC\u00DFe \u4E2D\u6587", "gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD\xE6\x96\x87"},
        {65001, u"x\U0001F600y", "x\xF0\x9F\x98\x80y"},
        {1252, u"caf\u00E9 \u20AC\u2122", "caf\xE9 \x80\x99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        win::setCodePage(c.codePage);
        EXPECT_EQ(toAnsi(c.wide), c.narrow);
        EXPECT_EQ(toWide(c.narrow), c.wide);
        // Also round-trips through String and back, which uses the code page set just above.
        EXPECT_EQ(u16(WString(String(WString(c.wide.c_str())))), c.wide);
    }
}

TEST_F(ConversionTest, CharactersOutsideTheCodePageBecomeTheDefaultCharacter)
{
    win::setCodePage(1252);
    // In 1252 each unmappable character becomes one '?'. The emoji is two UTF-16 units but still
    // gives a single '?', so seven units yield "a?b?c".
    EXPECT_EQ(toAnsi(u"a\u4E2Db\U0001F600c"), "a?b?c");
    // An explicit encoding overrides the process code page.
    EXPECT_EQ(toAnsi(u"na\u00EFve", "US-ASCII"), "na?ve");
}

TEST_F(ConversionTest, RefusedConversionCarriesTheOsErrorAndStamp)
{
    struct Case {
        const char* what;
        unsigned failingCall;
        std::function<void()> convert;
        const char* file;
        int32 line;
    };
    // Each converter calls the platform twice, first for the size and then to convert. failingCall
    // picks which call fails, and each failure must report its own throw site.
    const Case cases[] = {
        {"wide size", 1, [] { toAnsi(u"abc"); }, "vq\\qel\\osdep\\WideToAnsi", 166},
        {"wide conversion", 2, [] { toAnsi(u"abc"); }, "vq\\qel\\osdep\\WideToAnsi", 176},
        {"ansi size", 1, [] { toWide("abc"); }, "vq\\qel\\osdep\\AnsiToWide", 148},
        {"ansi conversion", 2, [] { toWide("abc"); }, "vq\\qel\\osdep\\AnsiToWide", 158},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win::failConversionCall(c.failingCall, win::ERROR_NO_UNICODE_TRANSLATION);
        try {
            c.convert();
            FAIL() << "no exception";
        } catch (const osdep::WinError& e) {
            // 1113 is the numeric value of ERROR_NO_UNICODE_TRANSLATION, and what() must return
            // its system message.
            EXPECT_EQ(e.getNativeError(), 1113);
            EXPECT_STREQ(e.what(), "No mapping for the Unicode character exists in the target multi-byte code page");
            EXPECT_STREQ(e.sourceFile, c.file);
            EXPECT_EQ(e.sourceLine, c.line);
        }
    }
}

TEST_F(ConversionTest, CompareRangesNoCaseOnEveryVersion)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int32 expected;
    };
    // Results are normalised to -1, 0 or 1. A proper prefix sorts first, and "abd" against "ABC"
    // gives 1 at the third character after case folding.
    const Case cases[] = {
        {u"abc", u"ABC", 0}, {u"ab", u"abc", -1}, {u"abc", u"ab", 1}, {u"abd", u"ABC", 1},
        {u"", u"", 0},       {u"", u"a", -1},     {u"Plugin", u"PLUGIN", 0},
    };
    // Both a current version and Windows 2000 are run, because comparison behaves differently on
    // Windows 2000, as the failure tests below show.
    for (const char* version : {"10.0.19045.2", "5.0.2195.2"}) {
        win::setSetting("TSV_OS_VERSION", version);
        // The version is cached per process, so without this reset the previous answer would still
        // be used.
        osdep::detail::resetWindowsVersionCache();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << version << " " << testing::PrintToString(std::u16string(c.a)) << " "
                                            << testing::PrintToString(std::u16string(c.b)));
            const std::u16string a(c.a), b(c.b);
            EXPECT_EQ(compareRangesNoCase(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()), c.expected);
            EXPECT_EQ(compareNoCase(c.a, c.b), c.expected);
        }
    }
    // Resetting again makes later tests re-read the version that FoundationTest restores.
    osdep::detail::resetWindowsVersionCache();
}

TEST_F(ConversionTest, NullTextComparesAsTheEmptyText)
{
    const std::u16string a(u"a");
    // Null counts as empty text: it equals "" and sorts before "a".
    EXPECT_EQ(compareNoCase(nullptr, u""), 0);
    EXPECT_EQ(compareNoCase(nullptr, u"a"), -1);
    EXPECT_EQ(compareNoCase(u"a", nullptr), 1);
    EXPECT_EQ(compareRangesNoCase(nullptr, nullptr, a.data(), a.data() + 1), -1);
    EXPECT_EQ(compareRangesNoCase(a.data(), a.data() + 1, nullptr, nullptr), 1);
    EXPECT_EQ(compareRangesNoCase(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(ConversionTest, FailedComparisonCountsAsEqual)
{
    const std::u16string a(u"a"), b(u"b");
    // The first platform comparison fails, and the non-throwing functions report 0 instead of
    // raising. The failure is armed again before compareNoCase.
    win::failCompareCall(1, win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(compareRangesNoCase(a.data(), a.data() + 1, b.data(), b.data() + 1), 0);
    win::failCompareCall(1, win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(compareNoCase(u"a", u"b"), 0);
    // On Windows 2000 a failed character comparison moves on to the next one.
    win::setSetting("TSV_OS_VERSION", "5.0");
    osdep::detail::resetWindowsVersionCache();
    const std::u16string x(u"xa"), y(u"yb");
    win::failCompareCall(1, win::ERROR_INVALID_PARAMETER);
    // The failed 'x'/'y' comparison is skipped and 'a' against 'b' decides, so the result is -1
    // rather than 0.
    EXPECT_EQ(compareRangesNoCase(x.data(), x.data() + 2, y.data(), y.data() + 2), -1);
    osdep::detail::resetWindowsVersionCache();
}

// For a sort a failed comparison is an error, never an answer: on every
// version, whichever comparison fails.
TEST_F(ConversionTest, FailedComparisonForASortThrowsThePlatformError)
{
    const std::u16string x(u"xa"), y(u"yb");
    for (const char* version : {"10.0.19045.2", "5.0.2195.2"}) {
        win::setSetting("TSV_OS_VERSION", version);
        osdep::detail::resetWindowsVersionCache();
        SCOPED_TRACE(version);
        // With no failure, the throwing variant agrees with the plain one: "xa" sorts before "yb".
        EXPECT_EQ(compareRangesNoCaseOrThrow(x.data(), x.data() + 2, y.data(), y.data() + 2), -1);
        win::failCompareCall(1, win::ERROR_INVALID_PARAMETER);
        try {
            compareRangesNoCaseOrThrow(x.data(), x.data() + 2, y.data(), y.data() + 2);
            ADD_FAILURE() << "no exception";
        } catch (const osdep::WinError& e) {
            EXPECT_EQ(e.getNativeError(), int32(win::ERROR_INVALID_PARAMETER));
            // This stamp uses forward slashes, unlike the osdep stamps.
            EXPECT_STREQ(e.sourceFile, "vq/qel/CompareNoCase");
        }
        // Nothing stays armed for the next version's round.
        win::clearCompareFailure();
    }
    osdep::detail::resetWindowsVersionCache();
}

TEST_F(ConversionTest, WindowsVersionIsReadOncePerProcess)
{
    struct Case {
        const char* version;
        bool fails;
        bool windows2000;
    };
    // Each row gives the version, whether the version query fails, and the expected answer. A
    // failed query means not Windows 2000 even when the setting says 5.0, and 5.1 is not Windows
    // 2000.
    const Case cases[] = {
        {"5.0.2195.2", false, true}, {"5.1.2600.2", false, false}, {"10.0", false, false}, {"5.0", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        win::setSetting("TSV_OS_VERSION", c.version);
        win::setVersionQueryFails(c.fails);
        osdep::detail::resetWindowsVersionCache();
        const unsigned queries = win::versionQueryCount();
        EXPECT_EQ(osdep::isWindows2000(), c.windows2000);
        // The setting is flipped to the opposite answer. The cached result must still hold, and
        // exactly one query must have been made.
        win::setSetting("TSV_OS_VERSION", c.windows2000 ? "10.0" : "5.0");
        EXPECT_EQ(osdep::isWindows2000(), c.windows2000) << "the kept version answers";
        EXPECT_EQ(win::versionQueryCount(), queries + 1);
        win::setVersionQueryFails(false);
    }
    osdep::detail::resetWindowsVersionCache();
}

TEST_F(ConversionTest, IntegerToStringDigits)
{
    struct Case {
        uint32 value, base;
        const char16_t* digits;
    };
    // Digits are uppercase with no leading zeros. Base 36 writes 35 as "Z", and 0 gives "0".
    const Case cases[] = {
        {0, 10, u"0"},         {4294967295u, 16, u"FFFFFFFF"}, {4294967295u, 10, u"4294967295"},
        {255, 2, u"11111111"}, {35, 36, u"Z"},                 {4294967295u, 2, u"11111111111111111111111111111111"},
        {100, 10, u"100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " base " << c.base);
        const WString text = osdep::IntegerToString(c.value, c.base);
        EXPECT_EQ(u16(text), c.digits);
    }
}

TEST_F(ConversionTest, IntegerToStringRefusesBadBasesWithTheirLines)
{
    const struct {
        uint32 base;
        int32 line;
    } cases[] = {{0, 53}, {1, 33}, {37, 33}, {100, 33}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        try {
            osdep::IntegerToString(12, c.base);
            FAIL() << "no exception";
        } catch (const exception::UnableToConvert& e) {
            EXPECT_STREQ(e.what(), "Unable to convert.");
            EXPECT_STREQ(e.sourceFile, "vq\\qel\\osdep\\IntegerToString");
            EXPECT_EQ(e.sourceLine, c.line);
        }
    }
}

} // namespace
