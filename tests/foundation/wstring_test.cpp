// WString: construction, growth and shrink, self-referencing sources, search,
// substrings, ordering.
#include "TestSupport.h"

#include "vq/qel/CompareNoCase.h"
#include "vq/qel/String.h"
#include "vq/qel/WString.h"
#include "vq/qel/exception/Exceptions.h"
#include "vq/qel/osdep/isWindows2000.h"

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace vq::qel;
using tsvtest::FoundationTest;
using tsvtest::u16;

// Shorthand for npos: the not-found result of find and rfind, and the "rest of the text" count of
// substr.
constexpr uint32 none = WString::npos;

class WStringTest : public FoundationTest {};

TEST_F(WStringTest, EmptyStringsHoldOneNulCharacterBlock)
{
    const WString cases[] = {WString(), WString(nullptr), WString(static_cast<const WChar*>(nullptr)),
                             WString(static_cast<const char*>(nullptr)), WString(u"")};
    for (const WString& s : cases) {
        ASSERT_NE(s.data(), nullptr);
        EXPECT_EQ(s.data()[0], 0);
        EXPECT_EQ(s.size(), 0u);
        EXPECT_EQ(s.capacity(), 0u);
        EXPECT_TRUE(s.empty());
    }
    // Each of the five empty strings still owns one live block for its NUL, even though capacity
    // reports 0.
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore + 5);
}

TEST_F(WStringTest, ConstructionAllocatesExactly)
{
    const WString copy(u"abcd");
    // Construction reserves exactly the text's length: 4 here, 3 for the range and the fill, 7 for
    // the concatenation and 8 with the literal.
    EXPECT_EQ(copy.capacity(), 4u);
    const WString range(copy.data() + 1, copy.end());
    EXPECT_EQ(u16(range), u"bcd");
    EXPECT_EQ(range.capacity(), 3u);
    const WString fill(3, u'x');
    EXPECT_EQ(u16(fill), u"xxx");
    EXPECT_EQ(fill.capacity(), 3u);
    const WString concatenated = copy + fill;
    EXPECT_EQ(u16(concatenated), u"abcdxxx");
    EXPECT_EQ(concatenated.capacity(), 7u);
    const WString withLiteral = copy + u".dll";
    EXPECT_EQ(u16(withLiteral), u"abcd.dll");
    EXPECT_EQ(withLiteral.capacity(), 8u);
}

TEST_F(WStringTest, SurrogatePairsSurviveEveryOperation)
{
    win::taskMemAlwaysMove(true);
    const std::u16string smile = u"a\U0001F600b"; // four code units
    WString s(smile.c_str());
    EXPECT_EQ(s.size(), 4u);
    s.append(s);
    EXPECT_EQ(u16(s), smile + smile);
    WString t;
    // Indices 1 to 3 are the two surrogate units; copying exactly that range must keep them
    // together.
    t.assign(s.data() + 1, s.data() + 3); // just the pair
    EXPECT_EQ(u16(t), u"\U0001F600");
    const WString joined = t + s;
    EXPECT_EQ(u16(joined), u"\U0001F600" + smile + smile);
    // Through the code page and back.
    const String narrow(joined);
    // Through the default code page, each emoji's surrogate pair becomes one four-byte sequence,
    // while a and b stay single bytes.
    EXPECT_EQ(std::string(narrow.data()), "\xF0\x9F\x98\x80" "a\xF0\x9F\x98\x80" "ba\xF0\x9F\x98\x80" "b");
    // Converting back gives the same code units, so the round trip loses nothing.
    EXPECT_EQ(u16(WString(narrow)), u16(joined));
}

TEST_F(WStringTest, SelfAppendDoublesTheTextEvenWhenTheBlockMoves)
{
    win::taskMemAlwaysMove(true);
    WString s(u"abc");
    const WChar* before = s.data();
    s.append(s);
    // Proves the block really moved, so the self-append could not rely on the old address staying
    // valid.
    EXPECT_NE(s.data(), before);
    EXPECT_EQ(u16(s), u"abcabc");
    // += with itself must also double the text: six characters become twelve.
    s += s;
    EXPECT_EQ(u16(s), u"abcabcabcabc");
}

TEST_F(WStringTest, AppendFromInsideTheOwnBlockReadsTheLiveBlock)
{
    win::taskMemAlwaysMove(true);
    WString s(u"hello world");
    // Offset 6 to the end is "world", giving 16 characters.
    s.append(s.data() + 6, s.end());
    EXPECT_EQ(u16(s), u"hello worldworld");
    // Position 5 with count 6 is " world", space included, taken from the already grown text.
    s.append(s, 5, 6);
    EXPECT_EQ(u16(s), u"hello worldworld world");
}

TEST_F(WStringTest, AssignFromInsideTheOwnBlockKeepsTheRightText)
{
    win::taskMemAlwaysMove(true);
    WString s(u"0123456789abcdefghij"); // capacity 20
    // 20 > 2 * 5, so the block shrinks to exactly 5.
    s.assign(s.data() + 15, s.end()); // 5 characters: the block shrinks
    EXPECT_EQ(u16(s), u"fghij");
    EXPECT_EQ(s.capacity(), 5u);
    WString t(u"0123456789");
    t.assign(t.data() + 2, t.data() + 7); // 5 of capacity 10: kept
    EXPECT_EQ(u16(t), u"23456");
    EXPECT_EQ(t.capacity(), 10u);
    t.assign(t.data(), t.data() + 2); // a prefix of itself
    EXPECT_EQ(u16(t), u"23");
}

TEST_F(WStringTest, AppendGrowsToTwiceTheNewLength)
{
    WString s;
    s.append(u"abc");
    // Growth reserves twice the new length: 3 characters give capacity 6.
    EXPECT_EQ(s.capacity(), 6u);
    const std::size_t requests = win::taskMemRequestCount();
    s.append(u"d");
    EXPECT_EQ(win::taskMemRequestCount(), requests) << "a fourth character needs no reallocation";
    EXPECT_EQ(u16(s), u"abcd");
    // Six characters fill capacity 6 exactly, so no growth is needed.
    s.append(2, u'!');
    EXPECT_EQ(u16(s), u"abcd!!");
    EXPECT_EQ(s.capacity(), 6u);
    s.append(1, u'?');
    // Seven characters no longer fit: capacity becomes 2 * 7 = 14.
    EXPECT_EQ(s.capacity(), 14u);
}

TEST_F(WStringTest, AppendFallsBackToTheExactSizeWhenDoublingIsRefused)
{
    WString s(u"ab");
    win::taskMemFailNth(1); // the doubled attempt
    // The new length is 4. The doubled request for 8 is refused, then the exact request for 4
    // succeeds.
    s.append(u"cd");
    EXPECT_EQ(u16(s), u"abcd");
    EXPECT_EQ(s.capacity(), 4u);
}

TEST_F(WStringTest, AppendThatCannotGrowThrowsAndKeepsTheText)
{
    WString s(u"ab");
    win::taskMemFailNth(1, 2); // doubled and exact attempts
    // Both the doubled and the exact request are refused, so bad_alloc escapes and both text and
    // capacity stay as before.
    EXPECT_THROW(s.append(u"cd"), std::bad_alloc);
    EXPECT_EQ(u16(s), u"ab");
    EXPECT_EQ(s.capacity(), 2u);
}

TEST_F(WStringTest, FillsTooLargeToSizeThrowOutOfRangeAndKeepTheText)
{
    struct Case {
        const char* what;
        std::function<void()> run;
        int32 line;
    };
    WString s(u"a");
    WString empty;
    // The expected lines are the SafeInteger addition and doubling guards from the tests above. A
    // count of 0xFFFFFFFF leaves no room for one more character, and 0x80000000 wide characters
    // need 2^32 bytes.
    const Case cases[] = {
        {"WString(0xFFFFFFFF, ch): n + 1 overflows", [] { WString w(0xFFFFFFFFu, u'x'); }, 122},
        {"WString(0x80000000, ch): the bytes overflow", [] { WString w(0x80000000u, u'x'); }, 191},
        {"append(0xFFFFFFFF, ch) after a character", [&] { s.append(0xFFFFFFFFu, u'x'); }, 122},
        {"append(0xFFFFFFFF, ch) to the empty text", [&] { empty.append(0xFFFFFFFFu, u'x'); }, 122},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            ADD_FAILURE() << "no exception";
        } catch (const exception::OutOfRange& e) {
            EXPECT_EQ(e.sourceLine, c.line);
        }
    }
    // None of the failed fills changed s or empty.
    EXPECT_EQ(u16(s), u"a");
    EXPECT_EQ(s.capacity(), 1u);
    EXPECT_TRUE(empty.empty());
}

TEST_F(WStringTest, AppendGrowthFallsBackToTheExactSizeWhenDoublingWouldOverflow)
{
    // The doubled size cannot be expressed: growth goes straight to the exact
    // size (refused here, so nothing of that size is really made).
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    String narrow;
    WString wide;
    // 0x80000000 narrow characters doubled is 2^32. 0x40000000 wide characters doubled is
    // 0x80000000 characters, or 2^32 bytes. Neither fits in 32 bits, so no doubled request is
    // made.
    const Case cases[] = {
        {"narrow, the doubled length overflows", [&] { narrow.append(0x80000000u, 'x'); }},
        {"wide, the doubled byte count overflows", [&] { wide.append(0x40000000u, u'x'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t requests = win::taskMemRequestCount();
        win::taskMemFailNth(1);
        EXPECT_THROW(c.run(), std::bad_alloc);
        EXPECT_EQ(win::taskMemRequestCount(), requests + 1) << "only the exact attempt asks for memory";
        // Clears the armed failure so it cannot carry into the next case or the fixture's checks.
        win::taskMemClearFailure();
    }
    EXPECT_TRUE(narrow.empty());
    EXPECT_TRUE(wide.empty());
}

TEST_F(WStringTest, FillingTheFreeRoomExactlyDoesNotReallocate)
{
    WString s(u"abc");
    s.append(u"d"); // capacity 8
    String n("abc");
    n.append("d");
    WString t(u"0123456789");
    const String part("efgh");
    ASSERT_EQ(s.capacity(), 8u);
    ASSERT_EQ(n.capacity(), 8u);
    const std::size_t requests = win::taskMemRequestCount();
    // Two more characters make 6 and the two-character fill makes 8, exactly the capacity. The
    // narrow appends and assign, and the ten-character assign into capacity 10, also fit without a
    // request.
    s.append(u"ef");
    s.append(2, u'!');
    n.append(part, 0, 2);
    n.append(2, '!');
    t.assign(u"abcdefghij");
    n.assign("ABCDEFGH");
    EXPECT_EQ(win::taskMemRequestCount(), requests);
    EXPECT_EQ(u16(s), u"abcdef!!");
    EXPECT_EQ(std::string(n.c_str()), "ABCDEFGH");
    EXPECT_EQ(u16(t), u"abcdefghij");
    EXPECT_EQ(s.capacity(), 8u);
    EXPECT_EQ(n.capacity(), 8u);
    EXPECT_EQ(t.capacity(), 10u);
}

TEST_F(WStringTest, AssignShrinksOnlyBlocksMoreThanTwiceTheText)
{
    struct Case {
        const char16_t* text;
        uint32 capacity;
    };
    const Case cases[] = {
        {u"ab", 2},              // 10 > 2 * 2: shrink
        {u"abcde", 10},          // 10 = 2 * 5: keep
        {u"abcdefghij", 10},     // fits exactly: keep
        {u"abcdefghijk", 11},    // too small: grow exactly
        {u"", 0},                // empty: shrink
    };
    // Every case starts from a fresh capacity of 10. assign shrinks to the exact length only when
    // capacity exceeds twice that length, and grows exactly when the text does not fit.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        WString s(u"0123456789");
        s.assign(c.text);
        EXPECT_EQ(u16(s), c.text);
        EXPECT_EQ(s.capacity(), c.capacity);
    }
}

TEST_F(WStringTest, AssigningItselfChangesNothing)
{
    WString s(u"abc");
    s.append(u"d"); // capacity 8
    const WChar* block = s.data();
    const std::size_t requests = win::taskMemRequestCount();
    // Self-assignment through both assign and operator= must keep the same block and make no
    // request.
    s.assign(s);
    const WString& same = s; // self-assignment, spelt so that no compiler objects
    s = same;
    EXPECT_EQ(s.data(), block);
    EXPECT_EQ(s.capacity(), 8u);
    EXPECT_EQ(win::taskMemRequestCount(), requests);
    // A null pointer assigns the empty text.
    s.assign(static_cast<const WChar*>(nullptr));
    EXPECT_TRUE(s.empty());
}

TEST_F(WStringTest, AppendPositionPastTheEndThrowsAndCountIsClipped)
{
    const WString other(u"abc");
    WString s(u"x");
    // Position 4 is past size 3 and throws without touching s; position 3 is the end and appends
    // nothing.
    EXPECT_THROW(s.append(other, 4, 1), exception::OutOfRange);
    EXPECT_EQ(u16(s), u"x");
    s.append(other, 3, 5); // at the end: nothing
    EXPECT_EQ(u16(s), u"x");
    // A count of 100 from position 1 is clipped to the remaining two characters.
    s.append(other, 1, 100);
    EXPECT_EQ(u16(s), u"xbc");
    s.append(other, 0, 1);
    EXPECT_EQ(u16(s), u"xbca");
}

TEST_F(WStringTest, FindAndRfindBoundaries)
{
    const WString text(u"lib.dll");
    const WString dot(u".");
    struct Case {
        const char* what;
        uint32 result, expected;
    };
    // find from 7 or from 100 returns none instead of throwing. rfind(str, pos) finds the last
    // match starting at or before pos, so pos 2 misses the dot at 3. An empty pattern matches at
    // pos clipped to size: 7 for none, 2 for 2.
    const Case cases[] = {
        {"find first", text.find(u'l'), 0},
        {"find from", text.find(u'l', 1), 5},
        {"find missing", text.find(u'x'), none},
        {"find at size", text.find(u'l', 7), none},
        {"find past size", text.find(u'l', 100), none},
        {"rfind dot", text.rfind(dot, none), 3},
        {"rfind dot in lib", WString(u"lib").rfind(dot, none), none},
        {"rfind before pos", text.rfind(dot, 2), none},
        {"rfind at pos", text.rfind(dot, 3), 3},
        {"rfind longer text", dot.rfind(text, none), none},
        {"rfind empty", text.rfind(WString(), none), 7},
        {"rfind empty with pos", text.rfind(WString(), 2), 2},
        {"rfind repeated", WString(u"abcabc").rfind(WString(u"abc"), none), 3},
        {"rfind repeated limited", WString(u"abcabc").rfind(WString(u"abc"), 2), 0},
        {"rfind case matters", text.rfind(WString(u"DLL"), none), none},
    };
    // Unlike ==, rfind compares code units exactly, as the "DLL" case shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST_F(WStringTest, SubstrTakesTheRestWhenCountReachesPastTheEnd)
{
    const WString text(u"abcd");
    struct Case {
        uint32 pos, count;
        const char16_t* expected;
    };
    // Position 4 equals the size and gives an empty part; counts past the end are clipped to the
    // rest.
    const Case cases[] = {
        {2, none, u"cd"}, {1, 10, u"bcd"}, {0, 2, u"ab"}, {4, none, u""}, {4, 0, u""},
        {1, 0xFFFFFFFEu, u"bcd"}, // pos + count is 2^32 - 1: still the rest
        {2, 0xFFFFFFFEu, u"cd"},  // pos + count passes 2^32: a 32-bit sum would wrap to 0
        {3, 0xFFFFFFFFu, u"d"},   {0, 4, u"abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << ", " << c.count);
        const WString part = text.substr(c.pos, c.count);
        EXPECT_EQ(u16(part), c.expected);
        // substr allocates exactly the part's length.
        EXPECT_EQ(part.capacity(), part.size());
    }
    try {
        // Position 5 is past size 4, whereas position 4 above was accepted.
        text.substr(5, 1);
        FAIL() << "no exception";
    } catch (const exception::OutOfRange& e) {
        EXPECT_STREQ(e.sourceFile, "vq/qel/WString");
    }
}

TEST_F(WStringTest, AtChecksItsIndex)
{
    // at yields something that can be dereferenced, and writing through it changes the string.
    WString s(u"ab");
    *s.at(1) = u'c';
    EXPECT_EQ(u16(s), u"ac");
    // Index 2 equals the size and throws, although substr accepts a position equal to the size.
    EXPECT_THROW(s.at(2), exception::OutOfRange);
}

TEST_F(WStringTest, EqualityIgnoresCaseAndLessThanAgreesWithIt)
{
    const WString plugin(u"Plugin"), upper(u"PLUGIN");
    // == ignores case while equalsExactly does not, and < treats case-only differences as neither
    // before nor after, in agreement with ==.
    EXPECT_TRUE(plugin == upper);
    EXPECT_FALSE(plugin < upper);
    EXPECT_FALSE(upper < plugin);
    EXPECT_FALSE(plugin.equalsExactly(upper));

    const std::vector<WString> names = {
        WString(u"beta"),   WString(u"Alpha"), WString(u"alpha"), WString(u"ALPHA2"), WString(),
        WString(u"b"),      WString(u"Beta"),  WString(u"\u00E9t\u00E9"), WString(u"Ete"),
        WString(u"zeta"),   WString(u"Z"),     WString(u"a\U0001F600"), WString(u"A\U0001F600")};
    for (const WString& a : names)
        for (const WString& b : names) {
            // The two lengths identify the pair in failure output.
            SCOPED_TRACE(u16(a).size() * 100 + u16(b).size());
            // For every pair, including each name with itself, exactly one relation must hold;
            // std::sort and lower_bound below depend on that.
            const int relations = int(a < b) + int(b < a) + int(a == b);
            EXPECT_EQ(relations, 1) << "exactly one of <, >, == holds";
            EXPECT_EQ(a != b, !(a == b));
        }

    std::vector<WString> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_FALSE(sorted[i] < sorted[i - 1]);
    const auto first = std::lower_bound(sorted.begin(), sorted.end(), WString(u"ALPHA"));
    ASSERT_NE(first, sorted.end());
    // Because == ignores case, finding either "Alpha" or "alpha" first satisfies this check.
    EXPECT_TRUE(*first == WString(u"alpha"));
}

TEST_F(WStringTest, ProperPrefixSortsFirstOnEveryVersion)
{
    for (const char* version : {"10.0.19045.2", "5.0.2195.2"}) {
        SCOPED_TRACE(version);
        // Each version string is set and the cached version dropped, so the comparisons below read
        // the new one.
        win::setSetting("TSV_OS_VERSION", version);
        osdep::detail::resetWindowsVersionCache();
        EXPECT_TRUE(WString(u"ab") < WString(u"abc"));
        EXPECT_TRUE(WString(u"abc") == WString(u"ABC"));
        EXPECT_TRUE(WString(u"ABC") < WString(u"abd"));
        EXPECT_TRUE(WString() < WString(u"a"));
    }
    // Drops the cache again so later tests do not see the last forced version.
    osdep::detail::resetWindowsVersionCache();
}

} // namespace
