// The exception hierarchy: texts, codes, Win32 mapping, system texts, stamps.
#include "TestSupport.h"

#include "vq/qel/SafeInteger.h"
#include "vq/qel/exception/AccessDenied.h"
#include "vq/qel/exception/Exceptions.h"
#include "vq/qel/osdep/PosixError.h"
#include "vq/qel/osdep/WinError.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace vq::qel;
using exception::Exception;
using osdep::OSException;
using osdep::PosixError;
using osdep::WinError;
using tsvtest::FoundationTest;

// Checks the exception classes through their public surface. It covers each class's default what()
// text and getErrorCode(), WinError's mapping of Win32 numbers to codes and its trimming of system
// message text, and PosixError's reading of errno. It also covers copying and the throw-site stamp
// kept in sourceFile and sourceLine. System texts, the thread's last error and the code page come
// from win:: hooks, and each test sets these before constructing, because the exceptions read them
// at construction.
class ExceptionTest : public FoundationTest {};

TEST_F(ExceptionTest, EveryClassHasItsTextAndCode)
{
    // make builds the exception without throwing it, so the stamp fields can be seen unset.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Exception>()> make;
        const char* what;
        uint32 code;
    };
    const Case cases[] = {
        {"Exception", [] { return std::make_unique<Exception>(); }, "unspecified exception", 0xFFFFFFFFu},
        {"OutOfRange", [] { return std::make_unique<exception::OutOfRange>(); }, "Out of range", 0x8ABC7007u},
        {"ObjectAlreadyExists", [] { return std::make_unique<exception::ObjectAlreadyExists>(); },
         "Object already exists", 0x8ABC7009u},
        {"InvalidOperation", [] { return std::make_unique<exception::InvalidOperation>(); }, "Invalid operation",
         0x8ABC700Eu},
        {"InvalidArgument", [] { return std::make_unique<exception::InvalidArgument>(); }, "Invalid argument(s)",
         0x8ABC700Fu},
        {"InvalidLocale", [] { return std::make_unique<exception::InvalidLocale>(); }, "Invalid locale", 0x8ABC7024u},
        {"UnableToConvert", [] { return std::make_unique<exception::UnableToConvert>(); }, "Unable to convert.",
         0xFFFFFFFFu},
        {"OSException", [] { return std::make_unique<OSException>(); }, "Unknown error", 42},
        {"AccessDenied", [] { return std::make_unique<exception::AccessDenied>(WString(u"C:\\x")); },
         "Access denied: C:\\x", 0x8ABC7019u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Exception> e = c.make();
        EXPECT_STREQ(e->what(), c.what);
        // Cast to uint32 so the table's hex codes compare bit for bit, whatever the sign of the
        // returned code.
        EXPECT_EQ(static_cast<uint32>(e->getErrorCode()), c.code);
        // Made and inspected without being thrown: not stamped.
        EXPECT_EQ(e->sourceLine, 0);
        EXPECT_EQ(e->sourceFile, nullptr);
    }
}

TEST_F(ExceptionTest, WinErrorMapsWin32NumbersByTheTable)
{
    // Several numbers share one code (2, 3 and 15 all give 7), 0 gives 0, and any number outside
    // the table, such as 1234, 9999 or -1, gives 42.
    const struct {
        int32 native;
        uint32 code;
    } cases[] = {
        {0, 0},   {2, 7},  {3, 7},  {15, 7},  {4, 11},  {5, 0x80070005u}, {6, 1},
        {87, 1},  {8, 2},  {14, 2}, {11, 23}, {16, 8},  {19, 8},          {32, 8},
        {33, 8},  {20, 37}, {23, static_cast<uint32>(-508)}, {38, 4}, {39, 9},
        {80, static_cast<uint32>(-98)}, {1234, 42}, {9999, 42}, {-1, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.native);
        // The message-taking constructor keeps its text, so only the number mapping is under test
        // here.
        WinError e(String("x"), c.native);
        EXPECT_EQ(static_cast<uint32>(e.getErrorCode()), c.code);
        EXPECT_EQ(e.getNativeError(), c.native);
    }
}

TEST_F(ExceptionTest, WinErrorTakesTheSystemTextWithoutFullStopAndLineBreak)
{
    // The raw system text for 2 ends in ".\r\n", as the FormatMessageA test shows; what() has
    // neither.
    WinError e(2);
    EXPECT_STREQ(e.what(), "The system cannot find the file specified");
    EXPECT_EQ(e.getErrorCode(), 7);
    // The system buffer went back.
    EXPECT_EQ(win::localMemLiveBlocks(), 0u);
}

TEST_F(ExceptionTest, WinErrorWithoutSystemTextSaysUnknownErrorAndStillMaps)
{
    WinError unknown(1234);
    EXPECT_STREQ(unknown.what(), "Unknown error");
    EXPECT_EQ(unknown.getErrorCode(), 42);

    // With the text for 80 removed only the lookup fails; the number still maps to -98.
    win::removeSystemMessage(80);
    WinError exists(80);
    EXPECT_STREQ(exists.what(), "Unknown error");
    EXPECT_EQ(exists.getErrorCode(), -98);
}

TEST_F(ExceptionTest, WinErrorTextCutRemovesOnlyAFullStopAndNeverReadsBeforeTheText)
{
    // The text is cut at its first line break, and then a single full stop just before the cut is
    // dropped: "First.\r\nSecond.\r\n" gives "First", a text starting with a break gives "", and a
    // text without a break keeps its full stop.
    const struct {
        const char* system;
        const char* message;
    } cases[] = {
        {"Text.\r\n", "Text"},
        {"No full stop\r\n", "No full stop"}, // the last real character stays
        {"\r\nstarts with a break", ""},      // nothing before the text is touched
        {".\r\n", ""},
        {"First.\r\nSecond.\r\n", "First"},
        {"No break at all.", "No break at all."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        // Each pass replaces the text under 4321 before constructing, so each case reads its own
        // text.
        win::setSystemMessage(4321, c.system);
        WinError e(4321);
        EXPECT_STREQ(e.what(), c.message);
    }
    // Every system buffer fetched by the lookups was freed again.
    EXPECT_EQ(win::localMemLiveBlocks(), 0u);
}

TEST_F(ExceptionTest, DefaultWinErrorReadsTheThreadsLastError)
{
    // The default constructor reads GetLastError, so this value is what it maps: 5 gives
    // 0x80070005 and the system text for 5.
    win::SetLastError(5);
    WinError e;
    EXPECT_EQ(e.getNativeError(), 5);
    EXPECT_EQ(static_cast<uint32>(e.getErrorCode()), 0x80070005u);
    EXPECT_STREQ(e.what(), "Access is denied");
}

TEST_F(ExceptionTest, WinErrorWithMessageKeepsItUnchanged)
{
    WinError e(String("library not loaded"), 9999);
    EXPECT_STREQ(e.what(), "library not loaded");
    EXPECT_EQ(e.getNativeError(), 9999);
    EXPECT_EQ(e.getErrorCode(), 42);
}

TEST_F(ExceptionTest, PosixErrorReadsErrno)
{
    const struct {
        int error;
        int32 code;
    } cases[] = {{2, 7}, {0, 0}, {13, 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Set just before construction because PosixError reads errno then; 2 maps to 7, 0 to 0,
        // and 13 falls outside the mapping and gives 42.
        errno = c.error;
        PosixError e;
        EXPECT_EQ(e.getNativeError(), c.error);
        EXPECT_EQ(e.getErrorCode(), c.code);
        EXPECT_STREQ(e.what(), std::strerror(c.error));
    }
}

TEST_F(ExceptionTest, CopiesCarryMessageNumberAndStampInTheirOwnBlock)
{
    OSException original(String("disk on fire"), 77);
    // The stamp fields are public and set by hand so the copy can be checked to carry them.
    original.sourceFile = "here";
    original.sourceLine = 12;
    OSException copy(original);
    EXPECT_STREQ(copy.what(), "disk on fire");
    // Different what() pointers show the copy holds its own message storage.
    EXPECT_NE(copy.what(), original.what());
    EXPECT_EQ(copy.getNativeError(), 77);
    EXPECT_STREQ(copy.sourceFile, "here");
    EXPECT_EQ(copy.sourceLine, 12);

    exception::AccessDenied denied(WString(u"/tmp/a"));
    exception::AccessDenied deniedCopy(denied);
    EXPECT_STREQ(deniedCopy.what(), "Access denied: /tmp/a");
}

TEST_F(ExceptionTest, ThrownExceptionIsTheExactClassWithTheThrowSite)
{
    try {
        // 0xFFFFFFFF + 1 does not fit, so += throws OutOfRange; catching by the base reference
        // then checks the dynamic type and the stamp set at the throw.
        SafeInteger value(0xFFFFFFFFu);
        value += 1;
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(dynamic_cast<const exception::OutOfRange*>(&e), nullptr);
        EXPECT_STREQ(e.sourceFile, "vq/qel/SafeInteger");
        EXPECT_EQ(e.sourceLine, 122);
    }

    // stampAndCopy returns a copy of the temporary with the given file and line set, and the
    // message survives the copy.
    const WinError stamped = stampAndCopy(WinError(2), "vq\\qel\\osdep\\path", 99);
    EXPECT_STREQ(stamped.sourceFile, "vq\\qel\\osdep\\path");
    EXPECT_EQ(stamped.sourceLine, 99);
    EXPECT_STREQ(stamped.what(), "The system cannot find the file specified");
}

TEST_F(ExceptionTest, AccessDeniedConvertsThePathToAnsi)
{
    // Under 1252, é has a single byte and the CJK character has none, so that character becomes
    // '?'; under 65001, é becomes two UTF-8 bytes.
    win::setCodePage(1252);
    exception::AccessDenied latin(WString(u"C:\\caf\u00E9\\\u4E2D"));
    EXPECT_STREQ(latin.what(), "Access denied: C:\\caf\xE9\\?");
    win::setCodePage(65001);
    exception::AccessDenied utf8(WString(u"/caf\u00E9"));
    EXPECT_STREQ(utf8.what(), "Access denied: /caf\xC3\xA9");
}

TEST_F(ExceptionTest, AccessDeniedWithAnUnconvertiblePathThrowsWinError)
{
    // The first conversion call fails with ERROR_NO_UNICODE_TRANSLATION, so building the message
    // throws WinError carrying that native number, 1113.
    win::failConversionCall(1, win::ERROR_NO_UNICODE_TRANSLATION);
    try {
        exception::AccessDenied denied(WString(u"C:\\x"));
        FAIL() << "no exception";
    } catch (const WinError& e) {
        EXPECT_EQ(e.getNativeError(), 1113);
    }
}

} // namespace
