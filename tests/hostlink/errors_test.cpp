// Host error texts, text handles and path conversions.
#include "RuntimeModule.h"

#include "hostlink/HostFunctions.h"
#include "hostlink/HostModule.h"
#include "vq/qel/zt/HostText.h"
#include "vq/qel/zt/ZTErrorException.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace hostlink_test;
namespace host = vq::qel::zt::host;
using vq::qel::zt::ZTErrorException;

namespace {

// The text shown after the prefix whenever the host gives no usable error text.
constexpr const char* kUnknown = "Unknown error code or error text unavailable.";

// Fixture bound to ztrt. TearDown checks every test for text handles or paths left alive and for
// double frees.
class HostErrorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetHostLookup();
        ztrt.reset();
        SetZTRTModule(ztrt.module);
    }
    void TearDown() override
    {
        EXPECT_EQ(ztrt.liveHandles(), 0) << "a text handle was not freed";
        EXPECT_EQ(ztrt.livePaths(), 0);
        EXPECT_EQ(ztrt.badFrees(), 0) << "something was freed twice";
        resetHostLookup();
    }

    // Converts text to a host path through FFileSystemCStrToPath; the caller must destroy the
    // result with FDestroyPath.
    HostPath makePath(const char* text)
    {
        HostPath path = nullptr;
        EXPECT_EQ(host::FFileSystemCStrToPath(text, &path), 0);
        return path;
    }

    RuntimeModule& ztrt = loadRuntime(kZtrt);
};

TEST_F(HostErrorsTest, ExceptionTextIsPrefixAndHostTextWithEveryHandleFreed)
{
    struct Case {
        int32_t code;
        std::string expected;
    };
    // The prefix is "Error Code: ", the decimal code, and the code as eight lowercase hex digits
    // in parentheses. Example: 424242 is 0x67932, so it shows as "00067932".
    const std::vector<Case> cases = {
        {-1, std::string("Error Code: -1 (ffffffff): ") + kUnknown},
        {7, "Error Code: 7 (00000007): File not found."},
        {static_cast<int32_t>(0x8BBB0023u), "Error Code: -1950679005 (8bbb0023): The variable name must not be empty."},
        {static_cast<int32_t>(0x8BBB0037u),
         "Error Code: -1950678985 (8bbb0037): The variable name contains characters that are not allowed."},
        {static_cast<int32_t>(0x8BBB0038u),
         "Error Code: -1950678984 (8bbb0038): The variable name must not be longer than 255 characters."},
        {static_cast<int32_t>(0x8BBB002Eu),
         "Error Code: -1950678994 (8bbb002e): The data type is not supported for this variable."},
        {424242, std::string("Error Code: 424242 (00067932): ") + kUnknown},
        {INT32_MIN, std::string("Error Code: -2147483648 (80000000): ") + kUnknown},
        // The host answers true with an empty text: the message ends after the prefix.
        {ZTRT_TEST_CODE_EMPTY_TEXT, "Error Code: -1950678785 (8bbb00ff): "},
        // The host answers false yet hands out a text: not shown, but freed.
        {ZTRT_TEST_CODE_FALSE_WITH_TEXT, std::string("Error Code: -1950678786 (8bbb00fe): ") + kUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Building the exception asks the host for the text. Each case checks afterwards that no
        // text handle is left alive, including the case where the host answers false but hands out
        // a text.
        ZTErrorException error(c.code);
        EXPECT_EQ(std::string(error.what()), c.expected);
        EXPECT_EQ(error.getErrorCode(), c.code);
        EXPECT_EQ(error.sourceLine, 0);
        EXPECT_EQ(error.sourceFile, nullptr);
        EXPECT_EQ(ztrt.liveHandles(), 0);
    }
    // For INT32_MIN, "Error Code: " (12) + "-2147483648" (11) + " (" (2) + "80000000" (8) + "): "
    // (3) gives 36 characters, the longest prefix any code can produce.
    EXPECT_EQ(ZTErrorException::formatCodePrefix(INT32_MIN).length(), 36);
}

TEST_F(HostErrorsTest, CopyKeepsMessageCodeAndThrowSite)
{
    // stampAndCopy sets the throw site. The copy constructor keeps the file, line and code, and
    // gives the copy its own message buffer, since the what() pointers differ.
    ZTErrorException original = vq::qel::stampAndCopy(ZTErrorException(7), "here", 12);
    const ZTErrorException copy(original);
    EXPECT_STREQ(copy.what(), original.what());
    EXPECT_NE(copy.what(), original.what());
    EXPECT_EQ(copy.getErrorCode(), 7);
    EXPECT_STREQ(copy.sourceFile, "here");
    EXPECT_EQ(copy.sourceLine, 12);
}

TEST_F(HostErrorsTest, TextHandlesReadTheirCountedBytes)
{
    struct Case {
        const char* what;
        const char* bytes;
        int32_t count;
        std::string expected;
    };
    // Only the counted bytes are read, NUL included. A count of zero or below reads as no text,
    // down to INT32_MIN.
    const std::vector<Case> cases = {
        {"a text", "Hello, host", 11, "Hello, host"},
        {"only the counted bytes", "abcdef", 3, "abc"},
        {"a NUL inside counts", "a\0b", 3, std::string("a\0b", 3)},
        {"count 0", "ignored", 0, ""},
        {"a negative count reads as no text", "ignored", -5, ""},
        {"the most negative count", "ignored", INT32_MIN, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // newTextHandle builds a handle in ztrt holding the count and bytes. Each handle is
        // disposed through the stub so TearDown finds none live.
        auto handle = static_cast<HostTextHandle>(ztrt.newTextHandle(c.bytes, c.count));
        const vq::qel::String raw = vq::qel::zt::textFromHandle(handle);
        EXPECT_EQ(std::string(raw.begin(), raw.end()), c.expected);
        EXPECT_EQ(host::DSDisposeHandle(handle), 0);
    }
    // A null handle, and a handle whose block pointer is null, both read as empty.
    EXPECT_TRUE(vq::qel::zt::textFromHandle(nullptr).empty());
    EXPECT_TRUE(ZTErrorException::errorTextFromHandle(nullptr).empty());
    HostTextBlock* noBlock = nullptr;
    EXPECT_TRUE(vq::qel::zt::textFromHandle(&noBlock).empty());
}

TEST_F(HostErrorsTest, ErrorTextFromHandleKeepsAnsiTextBeyondAscii)
{
    const char* text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"; // the process code page is UTF-8 by default
    auto handle = static_cast<HostTextHandle>(ztrt.newTextHandle(text, static_cast<int32_t>(strlen(text))));
    // The bytes come back unchanged, with no conversion of the non-ASCII text.
    EXPECT_STREQ(ZTErrorException::errorTextFromHandle(handle).c_str(), text);
    auto negative = static_cast<HostTextHandle>(ztrt.newTextHandle("x", -1));
    EXPECT_TRUE(ZTErrorException::errorTextFromHandle(negative).empty());
    host::DSDisposeHandle(handle);
    host::DSDisposeHandle(negative);
}

TEST_F(HostErrorsTest, PathTextComesInBothForms)
{
    HostPath path = makePath("/work/dialog/variable/Gr\xC3\xBC\xC3\x9F" "e");
    // Form 1 gives the path with forward slashes and form 0 with backslashes. The wide form gives
    // the same text as UTF-16.
    EXPECT_STREQ(vq::qel::zt::pathToText(&path, 1).c_str(), "/work/dialog/variable/Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_STREQ(vq::qel::zt::pathToText(&path, 0).c_str(), "\\work\\dialog\\variable\\Gr\xC3\xBC\xC3\x9F" "e");
    const vq::qel::WString wide = vq::qel::zt::pathToWText(&path, 1);
    EXPECT_EQ(std::u16string(wide.begin(), wide.end()), u"/work/dialog/variable/Grüße");
    host::FDestroyPath(&path);
}

TEST_F(HostErrorsTest, PathConversionErrorsThrowTheHostCodeStampedWithHandlesFreed)
{
    struct Case {
        const char* what;
        const char* failing; // injected failure, or null
        int32_t code;
        int32_t flags;
        int32_t form;
        bool destroyPathFirst;
    };
    // ZTRT_TEST_SET_HANDLE makes the refused call still hand out a handle. Each case then checks
    // that the conversion frees it before throwing.
    const std::vector<Case> cases = {
        {"file-system form refused", "FPathToFileSystemDSString", 7, 0, 1, false},
        {"file-system form refused after handing out a handle", "FPathToFileSystemDSString",
         static_cast<int32_t>(0x8BBB002Eu), ZTRT_TEST_SET_HANDLE, 1, false},
        {"display form refused after handing out a handle", "FPathToDSString", 2, ZTRT_TEST_SET_HANDLE, 0, false},
        {"the handle cannot be freed after the text was read", "DSDisposeHandle", 2, 0, 1, false},
        {"a path the host no longer knows", nullptr, 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostPath path = makePath("/a/b");
        // Keeps the raw pointer, because FDestroyPath sets `path` to null; the last case then
        // converts a path the host has already destroyed.
        HostPath stale = path;
        if (c.destroyPathFirst)
            host::FDestroyPath(&path);
        if (c.failing)
            ztrt.failNext(c.failing, c.code, c.flags);
        HostPath used = c.destroyPathFirst ? stale : path;
        try {
            vq::qel::zt::pathToText(&used, c.form);
            ADD_FAILURE() << "no exception";
        } catch (const ZTErrorException& error) {
            EXPECT_EQ(error.getErrorCode(), c.code);
            // Every conversion error is expected to carry this fixed throw site.
            EXPECT_STREQ(error.sourceFile, "vq/qel/zt/ThrowIfZTError");
            EXPECT_EQ(error.sourceLine, 75);
            // rfind with position 0 tests whether the message starts with the prefix for the
            // host's code.
            EXPECT_EQ(std::string(error.what()).rfind(ZTErrorException::formatCodePrefix(c.code).c_str(), 0), 0u);
        }
        EXPECT_EQ(ztrt.liveHandles(), 0);
        if (!c.destroyPathFirst)
            host::FDestroyPath(&path);
        ztrt.reset();
    }
}

TEST_F(HostErrorsTest, PathToWTextPassesErrorsOn)
{
    HostPath path = makePath("/a");
    // The wide conversion rethrows the same host error, and its handed-out handle is still freed,
    // as TearDown checks.
    ztrt.failNext("FPathToFileSystemDSString", 7, ZTRT_TEST_SET_HANDLE);
    EXPECT_THROW(vq::qel::zt::pathToWText(&path, 1), ZTErrorException);
    host::FDestroyPath(&path);
}

} // namespace

namespace {

TEST_F(HostErrorsTest, TheNthCallFailsWhicheverHostFunctionItIsAndOnlyOnce)
{
    // failCall(n, code, flags) makes the n-th host call from now fail with the given code,
    // whichever host function it is. Here call 3, the second FEmptyPath, returns null.
    const auto failCall = ztrt.function<void (*)(int64_t, int32_t, int32_t)>("ztrtTest_failCall");
    failCall(3, ZTRT_ERR_NOT_FOUND, 0);
    HostPath first = makePath("/a");                       // call 1
    HostPath second = host::FEmptyPath(nullptr);           // call 2
    HostPath failed = host::FEmptyPath(nullptr);           // call 3
    HostPath third = nullptr;
    EXPECT_EQ(host::FFileSystemCStrToPath("/b", &third), 0); // call 4
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(failed, nullptr);
    EXPECT_NE(third, nullptr);
    // Switched off before it comes: nothing fails.
    failCall(1, ZTRT_ERR_NOT_FOUND, 0);
    // A count of 0 clears the failure scheduled on the line above, so `fourth` is made normally.
    failCall(0, 0, 0);
    HostPath fourth = host::FEmptyPath(nullptr);
    EXPECT_NE(fourth, nullptr);
    // All four live paths are destroyed, `first` included, so TearDown finds no live path;
    // `failed` is null and is skipped.
    for (HostPath* p : {&first, &second, &third, &fourth})
        EXPECT_EQ(host::FDestroyPath(p), 0);
}

} // namespace
