// The platform stand-in's core: task allocator, BSTRs, last error, system
// texts, code pages, comparison and the OS version.
#include "TestSupport.h"

#include "win/version.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using tsvtest::FoundationTest;

// Tests the win:: layer the library calls. This covers CoTaskMemAlloc, Realloc and Free, with a
// live-block count and request-failure injection, BSTR allocation, the per-thread last error, and
// FormatMessageA with LocalFree. It also covers the process code page with MultiByteToWideChar and
// WideCharToMultiByte, CompareStringW ordering under a user locale, and GetVersionExA. Hooks such
// as taskMemFailNth, setSystemMessage, setCodePage, setSetting, failConversionCall and
// failCompareCall change what the following calls return. Failing calls return 0 or null and leave
// the reason in GetLastError, so each test reads the last error right after the call it belongs
// to.
class TaskAllocatorTest : public FoundationTest {};

TEST_F(TaskAllocatorTest, EdgeSemanticsMatchThePlatform)
{
    // Zero bytes still give a block.
    void* empty = win::CoTaskMemAlloc(0);
    ASSERT_NE(empty, nullptr);
    // A zero-byte block counts as live until freed.
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore + 1);

    // Realloc of null allocates.
    void* fresh = win::CoTaskMemRealloc(nullptr, 16);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore + 2);

    // Realloc to 0 frees and gives null.
    EXPECT_EQ(win::CoTaskMemRealloc(fresh, 0), nullptr);
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore + 1);

    // Free of null does nothing.
    win::CoTaskMemFree(nullptr);
    // Freeing the zero-byte block brings the count back to liveBefore.
    win::CoTaskMemFree(empty);
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore);
}

TEST_F(TaskAllocatorTest, RefusedReallocKeepsTheOldBlock)
{
    auto* block = static_cast<char*>(win::CoTaskMemAlloc(4));
    std::memcpy(block, "abc", 4);
    // Only the next request is refused, and that is the realloc; the old block must keep its
    // content and stay live.
    win::taskMemFailNth(1);
    EXPECT_EQ(win::CoTaskMemRealloc(block, 4096), nullptr);
    EXPECT_STREQ(block, "abc");
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore + 1);
    // Only the one request was refused.
    void* grown = win::CoTaskMemRealloc(block, 4096);
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(static_cast<char*>(grown), "abc");
    win::CoTaskMemFree(grown);
}

TEST_F(TaskAllocatorTest, FailureInjectionCountsRequestsFromNow)
{
    // nth is the 1-based position, counted from the arming call, of the first refused request, and
    // count is how many in a row are refused; nth 0 refuses nothing.
    struct Case {
        unsigned nth, count;
        std::vector<bool> refused; // outcome of the next requests
    };
    const Case cases[] = {
        {1, 1, {true, false, false}},
        {2, 1, {false, true, false}},
        {2, 2, {false, true, true, false}},
        {0, 1, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "nth " << c.nth << " count " << c.count);
        win::taskMemFailNth(c.nth, c.count);
        for (bool refused : c.refused) {
            void* block = win::CoTaskMemAlloc(8);
            EXPECT_EQ(block == nullptr, refused);
            // Freeing null is a no-op, so refused requests need no separate path.
            win::CoTaskMemFree(block);
        }
        win::taskMemClearFailure();
    }
    // From the second request on, every request is refused until cleared: the first succeeds and
    // the next two fail.
    win::taskMemFailFrom(2);
    void* first = win::CoTaskMemAlloc(1);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(win::CoTaskMemAlloc(1), nullptr);
    EXPECT_EQ(win::CoTaskMemAlloc(1), nullptr);
    win::taskMemClearFailure();
    win::CoTaskMemFree(first);
}

TEST_F(TaskAllocatorTest, AlwaysMoveGivesANewAddressAndKeepsTheContent)
{
    // With always-move set, realloc hands back a new block with the content copied, and the old
    // one is freed, so the live count stays one above liveBefore.
    win::taskMemAlwaysMove(true);
    auto* block = static_cast<char*>(win::CoTaskMemAlloc(4));
    std::memcpy(block, "xyz", 4);
    auto* moved = static_cast<char*>(win::CoTaskMemRealloc(block, 64));
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved, "xyz");
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore + 1);
    win::CoTaskMemFree(moved);
}

TEST_F(TaskAllocatorTest, FreeingAForeignBlockAborts)
{
    int local = 0;
    // EXPECT_DEATH runs the call in a child process; the allocator aborts with "not a live block"
    // for an address it did not hand out.
    EXPECT_DEATH(win::CoTaskMemFree(&local), "not a live block");
}

TEST_F(TaskAllocatorTest, FreeingTwiceOrReallocatingAForeignBlockAborts)
{
    EXPECT_DEATH(
        {
            void* block = win::CoTaskMemAlloc(24);
            win::CoTaskMemFree(block);
            win::CoTaskMemFree(block);
        },
        "not a live block");
    alignas(16) char foreign[64] = {};
    // The address is aligned like an allocated block, yet reallocating it must still abort.
    EXPECT_DEATH(win::CoTaskMemRealloc(foreign + 16, 8), "not a live block");
}

TEST_F(TaskAllocatorTest, BstrIsCountedAndLengthPrefixed)
{
    const std::size_t before = win::bstrLiveCount();
    // SysStringLen reads the stored length, 5 for "hello"; SysAllocStringLen copies only the first
    // 2 code units.
    win::BSTR text = win::SysAllocString(u"hello");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(win::SysStringLen(text), 5u);
    EXPECT_EQ(std::u16string(text), u"hello");
    win::BSTR part = win::SysAllocStringLen(u"hello", 2);
    EXPECT_EQ(std::u16string(part), u"he");
    EXPECT_EQ(win::bstrLiveCount(), before + 2);
    win::SysFreeString(text);
    win::SysFreeString(part);
    // Freeing a null BSTR is a no-op and leaves the count unchanged.
    win::SysFreeString(nullptr);
    EXPECT_EQ(win::bstrLiveCount(), before);
    // A null source gives a null BSTR, whose length reads as 0.
    EXPECT_EQ(win::SysAllocString(nullptr), nullptr);
    EXPECT_EQ(win::SysStringLen(nullptr), 0u);
}

TEST(LastErrorTest, IsKeptPerThread)
{
    win::SetLastError(5);
    // 99 is overwritten by the thread. A new thread starts with last error 0, and its
    // SetLastError(87) leaves this thread's 5 untouched.
    win::DWORD seenInOther = 99;
    std::thread other([&] {
        seenInOther = win::GetLastError();
        win::SetLastError(87);
    });
    other.join();
    EXPECT_EQ(seenInOther, 0u);
    EXPECT_EQ(win::GetLastError(), 5u);
}

class SystemMessageTest : public FoundationTest {};

TEST_F(SystemMessageTest, AllocatedTextHasTheWindowsForm)
{
    char* text = nullptr;
    const std::size_t localBefore = win::localMemLiveBlocks();
    // With ALLOCATE_BUFFER, FormatMessageA stores a newly allocated pointer through the buffer
    // argument, hence &text cast to LPSTR. The result counts characters without the NUL, matching
    // strlen, and the text keeps its full stop and CRLF.
    const win::DWORD length = win::FormatMessageA(
        win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_IGNORE_INSERTS | win::FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, 2, 0, reinterpret_cast<win::LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "The system cannot find the file specified.\r\n");
    EXPECT_EQ(length, std::strlen(text));
    EXPECT_EQ(win::localMemLiveBlocks(), localBefore + 1);
    // LocalFree returns null on success, and the local block count drops back.
    EXPECT_EQ(win::LocalFree(text), nullptr);
    EXPECT_EQ(win::localMemLiveBlocks(), localBefore);
}

TEST_F(SystemMessageTest, UnknownNumberAndSmallBufferFail)
{
    char* text = nullptr;
    // An unknown number fails with 0, sets ERROR_MR_MID_NOT_FOUND and leaves the out pointer null.
    EXPECT_EQ(win::FormatMessageA(win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                  1234, 0, reinterpret_cast<win::LPSTR>(&text), 0, nullptr),
              0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(text, nullptr);

    char small[8];
    // Without ALLOCATE_BUFFER the caller's buffer is used: "Access is denied.\r\n" is 19
    // characters plus NUL, so 8 bytes fail with ERROR_INSUFFICIENT_BUFFER and 64 succeed,
    // returning 19.
    EXPECT_EQ(win::FormatMessageA(win::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, small, sizeof small, nullptr), 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    char enough[64];
    EXPECT_EQ(win::FormatMessageA(win::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, enough, sizeof enough, nullptr),
              19u);
    EXPECT_STREQ(enough, "Access is denied.\r\n");
}

class CodePageTest : public FoundationTest {};

TEST_F(CodePageTest, ProcessCodePageIsUtf8UnlessSetTo1252)
{
    // 0 goes back to the default code page; the default check is skipped when TSV_CODEPAGE in the
    // environment may choose another.
    win::setCodePage(0);
    if (!std::getenv("TSV_CODEPAGE")) {
        EXPECT_EQ(win::GetACP(), 65001u);
    }
    win::setCodePage(1252);
    EXPECT_EQ(win::GetACP(), 1252u);
    win::setCodePage(65001);
    EXPECT_EQ(win::GetACP(), 65001u);
}

TEST_F(CodePageTest, SizeQueryThenConversion)
{
    const char* text = "h\xC3\xA9llo"; // héllo
    // A null buffer of size 0 asks for the size. With length -1 the input runs to its NUL and the
    // NUL is counted: "héllo" is 6 bytes giving 5 units plus NUL, 6; passing 6 leaves the NUL out
    // and gives 5.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, text, -1, nullptr, 0), 6); // NUL included
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, text, 6, nullptr, 0), 5);
    char16_t out[8] = {};
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, text, 6, out, 8), 5);
    EXPECT_EQ(std::u16string(out), u"h\u00E9llo");
}

TEST_F(CodePageTest, TooSmallBufferGivesInsufficientBuffer)
{
    char16_t wide[2];
    // Three characters need three units, and é needs two UTF-8 bytes, so both one-short buffers
    // fail.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    char narrow[2];
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, 0, u"\u00E9", 1, narrow, 1, nullptr, nullptr), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(CodePageTest, BadArgumentsAreRefused)
{
    char16_t wide[4];
    struct Case {
        const char* what;
        int result;
        win::DWORD error;
    };
    // Each call runs while the array is initialised, so only the results are checked in the loop.
    // A default character is refused for UTF-8 even when only asking for the size.
    const Case cases[] = {
        {"zero length", win::MultiByteToWideChar(win::CP_UTF8, 0, "a", 0, wide, 4), win::ERROR_INVALID_PARAMETER},
        {"null text", win::MultiByteToWideChar(win::CP_UTF8, 0, nullptr, 1, wide, 4), win::ERROR_INVALID_PARAMETER},
        {"unknown code page", win::MultiByteToWideChar(12345, 0, "a", 1, wide, 4), win::ERROR_INVALID_PARAMETER},
        {"default char with UTF-8",
         win::WideCharToMultiByte(win::CP_UTF8, 0, u"a", 1, nullptr, 0, "?", nullptr), win::ERROR_INVALID_PARAMETER},
        {"unknown flag", win::WideCharToMultiByte(1252, 0x8000, u"a", 1, nullptr, 0, nullptr, nullptr),
         win::ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, 0);
    }
    // The last error belongs to the last call only: check each on its own.
    EXPECT_EQ(win::MultiByteToWideChar(12345, 0, "a", 1, wide, 4), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(win::WideCharToMultiByte(1252, 0x8000, u"a", 1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_FLAGS);
}

TEST_F(CodePageTest, MissingCharactersBecomeTheDefaultCharacterWithoutBestFit)
{
    struct Case {
        win::UINT codePage;
        std::u16string wide;
        const char* defaultChar;
        std::string narrow;
        bool usedDefault;
    };
    // Each unmappable character, and a surrogate pair as a whole, becomes one default character,
    // '?' unless one is passed; usedDefault says whether any substitution happened. In 1252 both é
    // and € have a byte, so the first case substitutes nothing.
    const Case cases[] = {
        {1252, u"caf\u00E9 \u20AC", nullptr, "caf\xE9 \x80", false},
        // No best fit: U+0100 (A with macron) is not turned into 'A'.
        {1252, u"\u0100b\u4E2D", nullptr, "?b?", true},
        {1252, u"x\U0001F600y", nullptr, "x?y", true}, // one default for the pair
        {1252, u"\u0100", "#", "#", true},
        {20127, u"na\u00EFve", nullptr, "na?ve", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        char out[32] = {};
        // Starts at -1 so the check also sees the call write false.
        win::BOOL used = -1;
        const int n = win::WideCharToMultiByte(c.codePage, 0, c.wide.data(), static_cast<int>(c.wide.size()), out,
                                               sizeof out, c.defaultChar, &used);
        // A failed call returns 0, and an empty string is compared then.
        EXPECT_EQ(std::string(out, n > 0 ? n : 0), c.narrow);
        EXPECT_EQ(used != 0, c.usedDefault);
    }
}

TEST_F(CodePageTest, InvalidInputBecomesReplacementOrFailsWhenStrict)
{
    char16_t wide[8] = {};
    // A stray continuation byte and a truncated sequence.
    const int n = win::MultiByteToWideChar(win::CP_UTF8, 0, "a\x80" "b\xE2\x82", 5, wide, 8);
    EXPECT_EQ(std::u16string(wide, n), u"a\uFFFDb\uFFFD");
    // MB_ERR_INVALID_CHARS turns the same bad input into a failure with
    // ERROR_NO_UNICODE_TRANSLATION.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, "a\x80", 2, wide, 8), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_NO_UNICODE_TRANSLATION);

    // An unpaired surrogate.
    char narrow[8] = {};
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    // The lone surrogate 0xD800 becomes EF BF BD, the UTF-8 form of U+FFFD; with
    // WC_ERR_INVALID_CHARS the call fails instead.
    const int m = win::WideCharToMultiByte(win::CP_UTF8, 0, lone, 3, narrow, 8, nullptr, nullptr);
    EXPECT_EQ(std::string(narrow, m), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, win::WC_ERR_INVALID_CHARS, lone, 3, narrow, 8, nullptr, nullptr),
              0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_NO_UNICODE_TRANSLATION);
}

TEST_F(CodePageTest, InjectedFailureHitsTheNthCallWithItsError)
{
    // Only the second conversion call from here fails, with the given error; the third works
    // again.
    win::failConversionCall(2, win::ERROR_NO_UNICODE_TRANSLATION);
    char out[4];
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, 0, u"a", 1, out, 4, nullptr, nullptr), 1);
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, 0, u"a", 1, out, 4, nullptr, nullptr), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(win::WideCharToMultiByte(win::CP_UTF8, 0, u"a", 1, out, 4, nullptr, nullptr), 1);
}

class CompareStringTest : public FoundationTest {
protected:
    // Both lengths are -1, so each text is read to its NUL; flags default to ignoring case.
    static int compare(const std::u16string& a, const std::u16string& b, win::DWORD flags = win::NORM_IGNORECASE)
    {
        return win::CompareStringW(win::LOCALE_USER_DEFAULT, flags, a.c_str(), -1, b.c_str(), -1);
    }
};

TEST_F(CompareStringTest, IgnoresCaseOnlyWhenAsked)
{
    EXPECT_EQ(compare(u"Plugin", u"PLUGIN"), win::CSTR_EQUAL);
    // Flags 0 make case count.
    EXPECT_NE(compare(u"Plugin", u"PLUGIN", 0), win::CSTR_EQUAL);
    EXPECT_EQ(compare(u"abc", u"abd"), win::CSTR_LESS_THAN);
    EXPECT_EQ(compare(u"ab", u"abc"), win::CSTR_LESS_THAN);
    EXPECT_EQ(compare(u"b", u"A"), win::CSTR_GREATER_THAN);
    // Accents still count.
    EXPECT_NE(compare(u"resume", u"r\u00E9sum\u00E9"), win::CSTR_EQUAL);
}

TEST_F(CompareStringTest, CountedTextsStopAtTheirLength)
{
    // Counts of 3 compare only "abc" with "ABC" and ignore the differing fourth character; a null
    // text fails with 0 and ERROR_INVALID_PARAMETER.
    EXPECT_EQ(win::CompareStringW(win::LOCALE_USER_DEFAULT, win::NORM_IGNORECASE, u"abcX", 3, u"ABCY", 3),
              win::CSTR_EQUAL);
    EXPECT_EQ(win::CompareStringW(win::LOCALE_USER_DEFAULT, win::NORM_IGNORECASE, nullptr, 0, u"a", 1), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST_F(CompareStringTest, UserLocaleDecidesTheOrder)
{
    // Swedish sorts o-umlaut after z; English next to o.
    win::setSetting("TSV_USER_LOCALE", "en_US");
    EXPECT_EQ(compare(u"\u00F6", u"z"), win::CSTR_LESS_THAN);
    win::setSetting("TSV_USER_LOCALE", "sv_SE");
    EXPECT_EQ(compare(u"\u00F6", u"z"), win::CSTR_GREATER_THAN);
}

TEST_F(CompareStringTest, IsAStrictWeakOrder)
{
    const std::vector<std::u16string> texts = {
        u"", u"a", u"A", u"ab", u"AB", u"aB", u"b", u"B", u"\u00E9", u"E", u"e", u"\u00C9", u"z", u"Z",
        u"a-b", u"ab-", u"1", u"10", u"9", u" ", u"x\U0001F600", u"X\U0001F600", u"\u4E2D", u"Stra\u00DFe",
        u"STRASSE", u"strasse"};
    // Every ordered pair and triple of the 26 texts is compared, 26³ = 17576 triples, including
    // each text against itself.
    for (const auto& a : texts)
        for (const auto& b : texts) {
            const int ab = compare(a, b);
            const int ba = compare(b, a);
            // 0 means the call failed, and such a result has no place in the order, so the test
            // stops.
            ASSERT_NE(ab, 0);
            // Antisymmetric.
            EXPECT_EQ(ab == win::CSTR_LESS_THAN, ba == win::CSTR_GREATER_THAN);
            EXPECT_EQ(ab == win::CSTR_EQUAL, ba == win::CSTR_EQUAL);
            for (const auto& c : texts) {
                const int bc = compare(b, c);
                const int ac = compare(a, c);
                // Transitive, for the order and for equivalence.
                if (ab == win::CSTR_LESS_THAN && bc == win::CSTR_LESS_THAN) {
                    EXPECT_EQ(ac, win::CSTR_LESS_THAN);
                }
                if (ab == win::CSTR_EQUAL && bc == win::CSTR_EQUAL) {
                    EXPECT_EQ(ac, win::CSTR_EQUAL);
                }
            }
        }
}

TEST_F(CompareStringTest, InjectedFailureReturnsZero)
{
    // Only the first compare call fails and returns 0; the next works again.
    win::failCompareCall(1, win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(compare(u"a", u"b"), 0);
    EXPECT_EQ(compare(u"a", u"b"), win::CSTR_LESS_THAN);
}

class VersionTest : public FoundationTest {};

TEST_F(VersionTest, ReportsTheConfiguredVersion)
{
    struct Case {
        const char* setting;
        win::DWORD major, minor, build, platform;
    };
    // "5.0" gives build 0 on the NT platform, so fields left out take those values.
    const Case cases[] = {
        {"10.0.19045.2", 10, 0, 19045, win::VER_PLATFORM_WIN32_NT},
        {"5.0", 5, 0, 0, win::VER_PLATFORM_WIN32_NT},
        {"4.10.1998.1", 4, 10, 1998, win::VER_PLATFORM_WIN32_WINDOWS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        win::setSetting("TSV_OS_VERSION", c.setting);
        win::OSVERSIONINFOA info = {};
        // GetVersionExA needs this size set; an unsized struct fails, as the next test shows.
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(win::GetVersionExA(&info));
        EXPECT_EQ(info.dwMajorVersion, c.major);
        EXPECT_EQ(info.dwMinorVersion, c.minor);
        EXPECT_EQ(info.dwBuildNumber, c.build);
        EXPECT_EQ(info.dwPlatformId, c.platform);
    }
}

TEST_F(VersionTest, DefaultIsAModernNtAndWrongSizeFails)
{
    // With the setting cleared the default is major 10 on NT, unless TSV_OS_VERSION in the
    // environment supplies a version.
    win::clearSetting("TSV_OS_VERSION");
    win::OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(win::GetVersionExA(&info));
    if (!std::getenv("TSV_OS_VERSION")) {
        EXPECT_EQ(info.dwMajorVersion, 10u);
        EXPECT_EQ(info.dwPlatformId, win::VER_PLATFORM_WIN32_NT);
    }
    win::OSVERSIONINFOA unsized = {};
    // A size field of 0 fails with ERROR_INSUFFICIENT_BUFFER.
    EXPECT_FALSE(win::GetVersionExA(&unsized));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
}

} // namespace
