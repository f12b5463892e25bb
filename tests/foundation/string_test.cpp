// String: the narrow string shares WString's rules; these tests cover what
// differs (length type, conversion from wide text) and its own self-references.
#include "TestSupport.h"

#include "vq/qel/String.h"
#include "vq/qel/WString.h"
#include "vq/qel/exception/Exceptions.h"
#include "vq/qel/osdep/WinError.h"

#include <string>

namespace {

using namespace vq::qel;
using tsvtest::FoundationTest;

class StringTest : public FoundationTest {};

// Builds from data() and size(), so the comparison covers exactly length() characters instead of
// stopping at the first NUL.
std::string str(const String& s)
{
    return std::string(s.data(), s.size());
}

TEST_F(StringTest, EmptyAndNullGiveAOneCharacterBlock)
{
    // The default constructor, nullptr, and null narrow and wide pointers must each give a
    // readable block whose first character is NUL, never a null data().
    const String a, b(nullptr), c(static_cast<const char*>(nullptr)), d(static_cast<const WChar*>(nullptr));
    for (const String* s : {&a, &b, &c, &d}) {
        ASSERT_NE(s->data(), nullptr);
        EXPECT_EQ(s->data()[0], '\0');
        EXPECT_EQ(s->length(), 0);
        EXPECT_TRUE(s->empty());
    }
}

TEST_F(StringTest, ConstructAssignAppendConcatenate)
{
    String s("abc");
    EXPECT_EQ(s.length(), 3);
    EXPECT_EQ(s.capacity(), 3u);
    s.append(String("de"));
    EXPECT_EQ(str(s), "abcde");
    // Five characters after the append, and growth reserves twice the new length: 10.
    EXPECT_EQ(s.capacity(), 10u);
    s.assign("xy"); // 10 > 4: shrink
    EXPECT_EQ(s.capacity(), 2u);
    const String joined = s + String("z");
    EXPECT_EQ(str(joined), "xyz");
    // Concatenation allocates exactly the joined length.
    EXPECT_EQ(joined.capacity(), 3u);
    EXPECT_TRUE(joined == "xyz");
    EXPECT_FALSE(joined == String("XYZ")); // narrow equality is exact
}

TEST_F(StringTest, SelfReferencesSurviveAMovingBlock)
{
    // Every reallocation moves the block from here on, yet the appends and assigns below must
    // still produce the right text from sources inside the string itself.
    win::taskMemAlwaysMove(true);
    String s("abc");
    s.append(s);
    EXPECT_EQ(str(s), "abcabc");
    // Offset 4 of "abcabc" to the end is "bc".
    s.append(s.data() + 4, s.end());
    EXPECT_EQ(str(s), "abcabcbc");
    s.assign(s.data() + 2, s.end());
    EXPECT_EQ(str(s), "cabcbc");
    s.assign(s);
    EXPECT_EQ(str(s), "cabcbc");
    // Position 7 lies past the six characters, so the append throws.
    EXPECT_THROW(s.append(s, 7, 1), exception::OutOfRange);
}

TEST_F(StringTest, AppendTakesAPartOfAnotherStringFromItsPosition)
{
    const String other("xyz");
    String s("ab");
    s.append(other, 1, 1);
    EXPECT_EQ(str(s), "aby");
    s.append(other, 1);
    EXPECT_EQ(str(s), "abyyz");
    // A count past the end is clipped: from position 2 only "z" remains.
    s.append(other, 2, 100);
    EXPECT_EQ(str(s), "abyyzz");
    s.append(other, 3, 1);
    EXPECT_EQ(str(s), "abyyzz") << "at the end: nothing";
    try {
        // Position 4 is past size 3 and throws, unlike position 3 above, which appends nothing; s
        // must be unchanged afterwards.
        s.append(other, 4, 1);
        ADD_FAILURE() << "no exception";
    } catch (const exception::OutOfRange& e) {
        EXPECT_STREQ(e.sourceFile, "vq/qel/String");
        EXPECT_EQ(e.sourceLine, 212);
    }
    EXPECT_EQ(str(s), "abyyzz");
}

TEST_F(StringTest, WideTextIsConvertedToTheProcessCodePage)
{
    // With the default code page the two accented characters each become two bytes. Under code
    // page 1252 each becomes one byte, and the character 1252 cannot represent becomes '?'.
    EXPECT_EQ(str(String(WString(u"gr\u00FC\u00DF"))), "gr\xC3\xBC\xC3\x9F");
    win::setCodePage(1252);
    EXPECT_EQ(str(String(WString(u"gr\u00FC\u00DF \u4E2D"))), "gr\xFC\xDF ?");
    // A wide literal converts without an explicit WString, through the same code page.
    EXPECT_EQ(str(String(u"\u20AC")), "\x80");
}

TEST_F(StringTest, EmptyWideTextIsNotConverted)
{
    const unsigned calls = win::conversionCallCount();
    const String s{WString()};
    const WString w{String()};
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(w.empty());
    // The counter must not move: empty text in either direction skips the platform conversion.
    EXPECT_EQ(win::conversionCallCount(), calls);
}

TEST_F(StringTest, RefusedConversionThrowsWinErrorAndLeaksNothing)
{
    // Wide to narrow is failed on its second conversion call and narrow to wide on its first. Each
    // failure must surface as WinError, and the fixture's allocation check covers the leak.
    win::failConversionCall(2, win::ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_THROW(String(WString(u"abc")), osdep::WinError);
    win::failConversionCall(1, win::ERROR_INVALID_PARAMETER);
    EXPECT_THROW(WString(String("abc")), osdep::WinError);
}

} // namespace
