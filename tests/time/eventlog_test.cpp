/*
 * Checks InternalEventLog, which keeps a ring of event rows in an HTML file, against byte layouts
 * built separately here. A file is three 18-byte header comments (count, current, capacity), a
 * 564-byte head, capacity rows of exactly 685 bytes each and a 25-byte tail. So row n starts at
 * 618 + 685·(n−1), and a fresh file is 643 + 685·capacity bytes. Each test runs in its own
 * temporary folder under TZ=UTC, drives add or addRow, then reads the file back and compares the
 * header, single rows or the whole text. The newest row is the single gold one with the X anchor,
 * and reopening adopts, resizes, mends or recreates the file depending on what it finds.
 */
#include "vq/qel/InternalEventLog.h"

#include "win/files.h"
#include "win/settings.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using vq::qel::AbsTime;
using vq::qel::String;
using vq::qel::WString;
using vq::qel::int32;
using vq::qel::uint32;
using vq::qel::osdep::InternalEventLog;

namespace {

// The file layout, written out here on its own so the code cannot agree with itself.
const std::string kHead =
    "<html>\n"
    "<head><meta name=\"GENERATOR\" content=\"VQ Internal Event Log for Quarrow\"><title>Internal Event Log "
    "</title></head>\n"
    "<body>\n"
    "<a href=\"#X\"><font color=\"#912B65\"><center><b>Click here to view the most recent Internal "
    "Event.</b></center></font></a>\n"
    "<table border>\n"
    "<tr bgcolor=\"#006696\" align=center><td><font color=\"#FFFFFF\"><b>Time</b></font></td><td><font "
    "color=\"#FFFFFF\"><b>Priority</b></font></td><td><font color=\"#FFFFFF\"><b>Module</b></font></td><td><font "
    "color=\"#FFFFFF\"><b>Line</b></font></td><td><font color=\"#FFFFFF\"><b>Description</b></font></td></tr>\n";
// 25 bytes, the last 25 of every well-formed file, as the shrink test checks at size − 25.
const std::string kTail = "</table>\n</body>\n</html>\n";
// Both prefixes are 42 bytes: the 26-byte row opening plus either 16 blanks or the 16-byte X
// anchor. Turning a row gold or white therefore never moves the time text, which starts at byte
// 42.
const std::string kWhite = "<tr bgcolor=\"#FFFFFF\"><td>" + std::string(16, ' ');
const std::string kGold = "<tr bgcolor=\"#FFD700\"><td><a name=\"X\"></a>";

std::string blankRow()
{
    return "<tr bgcolor=\"#FFFFFF\"><td>" + std::string(64, ' ') + "</td><td align=center>" + std::string(6, ' ') +
           "</td><td>" + std::string(255, ' ') + "</td><td align=center>" + std::string(6, ' ') + "</td><td>" +
           std::string(255, ' ') + "</td></tr>\n";
}

// An 18-byte comment with ten blanks whose leftmost blanks the digits overwrite, so 3 gives "<!--3
// -->" and the length stays 18 for up to ten digits.
std::string headerLine(unsigned value)
{
    std::string line = "<!--          -->\n";
    const std::string digits = std::to_string(value);
    line.replace(4, digits.size(), digits);
    return line;
}

// Count is 0 and current equals the capacity, so the first add lands in row current % capacity + 1
// = 1; for capacity 3 the file is 54 + 564 + 3·685 + 25 = 2698 bytes.
std::string freshLog(unsigned capacity)
{
    std::string text = headerLine(0) + headerLine(capacity) + headerLine(capacity) + kHead;
    for (unsigned i = 0; i < capacity; ++i)
        text += blankRow();
    return text + kTail;
}

// A row with texts, as the log writes the newest one.
std::string writtenRow(const std::string& time, const std::string& priority, const std::string& module,
                       const std::string& line, const std::string& description, bool gold)
{
    std::string row = blankRow();
    // Each replace overwrites exactly as many bytes as the text has, so the row stays 685 bytes
    // only while every text fits its cell; the time has 48 bytes after the 42-byte prefix.
    row.replace(0, 42, kGold);
    row.replace(42, time.size(), time);
    row.replace(112, priority.size(), priority);
    row.replace(127, module.size(), module);
    row.replace(404, line.size(), line);
    row.replace(419, description.size(), description);
    // Older rows keep their texts but lose the anchor, since the prefix goes back to 16 blanks.
    if (!gold)
        row.replace(0, 42, kWhite);
    return row;
}

class EventLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = std::string(TSV_BINARY_DIR) + "/time-eventlog-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, which is why the writable buffer of a std::string
        // is passed.
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
        file = dir + "/log.html";
        // TZ=UTC fixes how times print, and the registry setting names a file that does not exist,
        // so locale lookups fall back to their defaults.
        setenv("TZ", "UTC", 1);
        tzset();
        win::setSetting("TSV_REGISTRY_FILE", "/nonexistent/registry.reg");
    }
    // Removes the folder with everything the test left in it, links and subfolders included.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    WString path() const { return WString(file.c_str()); }

    std::string contents() const
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void write(const std::string& text) const
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }

    // Row n (counted from 1) sits after the 618 bytes of header and head at a 685-byte stride, so
    // row 2 starts at 1303.
    std::string row(const std::string& text, int n) const { return text.substr(618 + 685 * (n - 1), 685); }

    std::string header(const std::string& text) const { return text.substr(0, 54); }

    std::string headerOf(unsigned count, unsigned current, unsigned capacity) const
    {
        return headerLine(count) + headerLine(current) + headerLine(capacity);
    }

    // The gold colour occurs only in the newest row's prefix and never in the head, so this counts
    // gold rows.
    static std::size_t goldRows(const std::string& text)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find("#FFD700"); at != std::string::npos; at = text.find("#FFD700", at + 1))
            ++n;
        return n;
    }

    // Adds events "e1", "e2", ... with line numbers 1, 2, ...
    static void addEvents(InternalEventLog& log, int first, int last)
    {
        for (int i = first; i <= last; ++i) {
            const std::string name = "e" + std::to_string(i);
            ASSERT_TRUE(log.add(AbsTime::noTime, 1000, "mod.cpp", i, name.c_str()));
        }
    }

    static std::string eventRow(int i, bool gold)
    {
        // Expected row for event i from addEvents: noTime leaves the time cell blank, and the
        // priority is 1000.
        return writtenRow("", "1000", "mod.cpp", std::to_string(i), "e" + std::to_string(i), gold);
    }

    std::string dir;
    std::string file;
};

} // namespace

TEST_F(EventLog, NewLogHasTheExactLayout)
{
    InternalEventLog log(path(), 3, 0);
    ASSERT_TRUE(log.isOpen());
    const std::string text = contents();
    // 2698 = 643 + 3·685; current starts at the capacity, pointing at the last row, so the ring's
    // next slot is row 1.
    EXPECT_EQ(text.size(), 2698u);
    EXPECT_EQ(text, freshLog(3));
    EXPECT_EQ(log.getCount(), 0);
    EXPECT_EQ(log.getCurrent(), 3);
}

TEST_F(EventLog, FirstEventIsTheGoldRow)
{
    InternalEventLog log(path(), 3, 0);
    // Only three digits of the 0.1234 fraction appear in the time text, as .123.
    ASSERT_TRUE(log.add(AbsTime::fromDoubles(3855539289.0, 0.1234), 1000, "vq/qel/thing.cpp", 42, "Something odd."));
    const std::string text = contents();
    // One event gives count 1, current 1 and capacity 3; the other rows stay blank and the size is
    // unchanged.
    EXPECT_EQ(header(text), headerOf(1, 1, 3));
    EXPECT_EQ(row(text, 1),
              writtenRow("3/5/2026 7:08:09.123 AM", "1000", "vq/qel/thing.cpp", "42", "Something odd.", true));
    EXPECT_EQ(row(text, 2), blankRow());
    EXPECT_EQ(row(text, 3), blankRow());
    EXPECT_EQ(text.size(), 2698u);
}

TEST_F(EventLog, RingWrapsWithExactlyOneGoldRow)
{
    InternalEventLog log(path(), 3, 0);
    addEvents(log, 1, 3);
    std::string text = contents();
    EXPECT_EQ(header(text), headerOf(3, 3, 3));
    EXPECT_EQ(goldRows(text), 1u);
    // The fourth event wraps to row 1, which turns gold while row 3 turns white; e1 is
    // overwritten, so the count stays at the capacity.
    addEvents(log, 4, 4);
    text = contents();
    EXPECT_EQ(header(text), headerOf(3, 1, 3));
    EXPECT_EQ(row(text, 1), eventRow(4, true));
    EXPECT_EQ(row(text, 2), eventRow(2, false));
    EXPECT_EQ(row(text, 3), eventRow(3, false));
    EXPECT_EQ(goldRows(text), 1u);
}

TEST_F(EventLog, AdoptsALogOfTheSameCapacity)
{
    {
        InternalEventLog log(path(), 3, 0);
        addEvents(log, 1, 2);
    }
    // At the same capacity the counters are taken from the file as they are, and the next event
    // goes to row current + 1 = 3.
    InternalEventLog log(path(), 3, 0);
    EXPECT_EQ(log.getCount(), 2);
    EXPECT_EQ(log.getCurrent(), 2);
    addEvents(log, 3, 3);
    const std::string text = contents();
    EXPECT_EQ(header(text), headerOf(3, 3, 3));
    EXPECT_EQ(row(text, 1), eventRow(1, false));
    EXPECT_EQ(row(text, 2), eventRow(2, false));
    EXPECT_EQ(row(text, 3), eventRow(3, true));
}

TEST_F(EventLog, AdoptsAWrappedLogAndGoesOnInTheRing)
{
    {
        InternalEventLog log(path(), 3, 0);
        addEvents(log, 1, 4);
    }
    // After e1..e4 the header is (3, 1, 3); adopting it puts e5 in row 2, overwriting e2.
    InternalEventLog log(path(), 3, 0);
    EXPECT_EQ(log.getCount(), 3);
    EXPECT_EQ(log.getCurrent(), 1);
    addEvents(log, 5, 5);
    const std::string text = contents();
    EXPECT_EQ(header(text), headerOf(3, 2, 3));
    EXPECT_EQ(row(text, 1), eventRow(4, false));
    EXPECT_EQ(row(text, 2), eventRow(5, true));
    EXPECT_EQ(goldRows(text), 1u);
}

TEST_F(EventLog, ShrinkingAWrappedLogKeepsTheNewestRowsOldestFirst)
{
    {
        InternalEventLog log(path(), 5, 0);
        addEvents(log, 1, 7); // rows: e6 e7 e3 e4 e5; count 5, current 2
        EXPECT_EQ(header(contents()), headerOf(5, 2, 5));
    }
    // Reopening with capacity 3 rewrites the file: of e3..e7 the three newest, e5 e6 e7, are
    // written oldest first, so the ring is unwrapped and current equals the new count.
    InternalEventLog log(path(), 3, 0);
    std::string text = contents();
    EXPECT_EQ(text.size(), 2698u);
    EXPECT_EQ(header(text), headerOf(3, 3, 3));
    EXPECT_EQ(row(text, 1), eventRow(5, false));
    EXPECT_EQ(row(text, 2), eventRow(6, false));
    EXPECT_EQ(row(text, 3), eventRow(7, true));
    // Head and tail survive the rewrite byte for byte, at offset 54 and at size − 25.
    EXPECT_EQ(text.substr(54, 564), kHead);
    EXPECT_EQ(text.substr(text.size() - 25), kTail);
    addEvents(log, 8, 8);
    text = contents();
    // Even after the unwrapping, the next event in a full ring wraps to row 1.
    EXPECT_EQ(header(text), headerOf(3, 1, 3));
    EXPECT_EQ(row(text, 1), eventRow(8, true));
    EXPECT_EQ(goldRows(text), 1u);
}

TEST_F(EventLog, ResizingUnwrappedLogsBothWays)
{
    struct Row {
        unsigned from, events, to;
        unsigned keptFirst; // first event kept
    };
    // For {5, 4, 2, 3}, e1..e4 are written and kept = min(4, 2) = 2, giving rows e3 e4 with header
    // (2, 2, 2); {4, 0, 2, 0} keeps no rows, so its keptFirst is never used.
    const Row rows[] = {
        {3, 2, 5, 1}, // grow: rows 1 and 2 kept, three blank rows added
        {5, 4, 2, 3}, // shrink: the two newest kept
        {4, 0, 2, 0}, // empty log
        {4, 4, 4, 1}, // full, same size: adopted
        {2, 2, 1, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.from) + " -> " + std::to_string(r.to) + " with " + std::to_string(r.events));
        // Each case starts with no file, so the first open creates a fresh log of the old
        // capacity.
        std::remove(file.c_str());
        {
            InternalEventLog log(path(), r.from, 0);
            addEvents(log, 1, static_cast<int>(r.events));
        }
        InternalEventLog log(path(), r.to, 0);
        const std::string text = contents();
        const unsigned kept = std::min(r.events, r.to);
        // Resizing writes the full new layout, blank rows included.
        EXPECT_EQ(text.size(), 643u + 685u * r.to);
        // An empty log at the same size is adopted with its fresh header (current = capacity),
        // while an empty log of another size is rewritten with current 0, as the next check
        // expects.
        const unsigned current = r.events == 0 && r.from == r.to ? r.to : kept;
        EXPECT_EQ(header(text), headerOf(kept, r.events == 0 && r.from != r.to ? 0 : current, r.to));
        for (unsigned i = 1; i <= r.to; ++i) {
            SCOPED_TRACE(i);
            // Kept rows hold consecutive events starting at keptFirst, and the last of them is
            // gold.
            if (i <= kept)
                EXPECT_EQ(row(text, static_cast<int>(i)), eventRow(static_cast<int>(r.keptFirst + i - 1), i == kept));
            else
                EXPECT_EQ(row(text, static_cast<int>(i)), blankRow());
        }
        EXPECT_EQ(goldRows(text), kept ? 1u : 0u);
    }
}

TEST_F(EventLog, DamagedHeadersAndForeignFilesAreRecreated)
{
    const std::string good = freshLog(3);
    // Every damaged file is built from a valid capacity-3 log; withHeader swaps only its first 54
    // bytes.
    auto withHeader = [&](const std::string& h) { return h + good.substr(54); };
    struct Row {
        const char* label;
        std::string text;
    };
    // Each text must be rejected. Causes include counters out of range, a capacity that disagrees
    // with the row count or exceeds 99999, and a number past 32 bits. Others are digits not
    // starting right after the opening, a broken comment, and any byte of the layout changed,
    // missing or added.
    const Row rows[] = {
        {"empty file", ""},
        {"foreign file", "hello, this is not a log\n"},
        {"count above capacity", withHeader(headerOf(4, 3, 3))},
        {"current above capacity", withHeader(headerOf(3, 4, 3))},
        {"capacity names another file size", withHeader(headerOf(1, 1, 2))},
        {"capacity above the limit", withHeader(headerOf(0, 0, 100000))},
        {"number past 32 bits", withHeader(headerLine(0) + "<!--4294967296-->\n" + headerLine(3))},
        {"no digits", withHeader(headerLine(0) + "<!--          -->\n" + headerLine(3))},
        {"digits after a blank", withHeader(headerLine(0) + "<!-- 3        -->\n" + headerLine(3))},
        {"broken comment", withHeader(headerLine(0) + "<!--3         --)\n" + headerLine(3))},
        {"truncated", good.substr(0, good.size() - 1)},
        {"longer", good + "x"},
        {"damaged head", good.substr(0, 60) + "X" + good.substr(61)},
        {"damaged tail", good.substr(0, good.size() - 3) + "X>\n"},
        {"header only", headerOf(0, 3, 3)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // Both the stored capacity and another one are tried, so rejection does not depend on
        // whether a resize would follow.
        for (unsigned capacity : {3u, 2u}) {
            SCOPED_TRACE(capacity);
            write(r.text);
            InternalEventLog log(path(), capacity, 0);
            EXPECT_TRUE(log.isOpen());
            // A rejected file is replaced by a fresh log of the requested capacity, which then
            // takes events.
            EXPECT_EQ(contents(), freshLog(capacity));
            EXPECT_TRUE(log.add(AbsTime::noTime, 1, "m", 1, "d"));
            EXPECT_EQ(header(contents()), headerOf(1, 1, capacity));
        }
    }
}

TEST_F(EventLog, ResizeKeepsTheRowsItCanRead)
{
    {
        InternalEventLog log(path(), 3, 0);
        addEvents(log, 1, 3);
    }
    std::string text = contents();
    // Offset 90 = 26 + 64 is the first byte after the time cell of row 2.
    text[618 + 685 + 90] = '#'; // row 2 loses its "</td>"
    write(text);
    // Growing to 5 keeps only the rows that parse: e1 and e3 move to rows 1 and 2, e3 stays gold,
    // and count and current become 2.
    InternalEventLog log(path(), 5, 0);
    text = contents();
    EXPECT_EQ(header(text), headerOf(2, 2, 5));
    EXPECT_EQ(row(text, 1), eventRow(1, false));
    EXPECT_EQ(row(text, 2), eventRow(3, true));
    for (int i = 3; i <= 5; ++i)
        EXPECT_EQ(row(text, i), blankRow());
}

TEST_F(EventLog, CountersThatDisagreeAreMendedFromTheRowsAndTheRowsKept)
{
    struct Row {
        const char* label;
        int events;              // written into a log of capacity 5
        unsigned count, current; // then put in its header
        unsigned reopenedWith;
        std::string expectedHeader;
        int newestEvent; // 0: no rows
    };
    // In "wrapped ring, count behind", seven events leave e7 gold in row 2, so the header is
    // mended to (5, 2, 5) from the rows, not from the stored counters.
    const Row rows[] = {
        {"count ahead of current", 3, 3, 2, 5, headerOf(3, 3, 5), 3},
        {"current ahead of count", 3, 2, 3, 5, headerOf(3, 3, 5), 3},
        {"count behind, another row gold", 3, 2, 1, 5, headerOf(3, 3, 5), 3},
        {"empty count with rows", 3, 0, 1, 5, headerOf(3, 3, 5), 3},
        {"wrapped ring without a current row", 7, 5, 0, 5, headerOf(5, 2, 5), 7},
        {"wrapped ring, count behind", 7, 3, 1, 5, headerOf(5, 2, 5), 7},
        {"no rows at all", 0, 2, 1, 5, headerOf(0, 5, 5), 0},
        {"mended, then resized", 3, 3, 2, 3, headerOf(3, 3, 3), 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        std::remove(file.c_str());
        {
            InternalEventLog log(path(), 5, 0);
            addEvents(log, 1, r.events);
        }
        const std::string before = contents();
        // Only the 54 header bytes are replaced; rows, head and tail stay as written.
        write(headerOf(r.count, r.current, 5) + before.substr(54));
        {
            InternalEventLog log(path(), r.reopenedWith, 0);
            ASSERT_TRUE(log.isOpen());
            const std::string text = contents();
            EXPECT_EQ(header(text), r.expectedHeader);
            EXPECT_EQ(goldRows(text), r.newestEvent ? 1u : 0u);
            // At the same capacity only the header is mended, while another capacity also rewrites
            // the rows oldest first.
            if (r.reopenedWith == 5) {
                EXPECT_EQ(text.substr(54), before.substr(54)) << "rows kept as they were";
            } else {
                for (int i = 1; i <= r.events; ++i)
                    EXPECT_EQ(row(text, i), eventRow(i, i == r.events));
            }
            ASSERT_TRUE(log.add(AbsTime::noTime, 1000, "mod.cpp", 99, "next"));
        }
        // The next event follows the newest one in the ring.
        const std::string text = contents();
        const int capacity = static_cast<int>(r.reopenedWith);
        // Row of the newest event in a ring of this capacity: event 7 with capacity 5 sits in row
        // (7 − 1) % 5 + 1 = 2, so the next goes to row 3. With no rows, newestRow 0 sends the next
        // event to row 1.
        const int newestRow = r.newestEvent == 0 ? 0 : (r.newestEvent - 1) % capacity + 1;
        EXPECT_EQ(row(text, newestRow % capacity + 1), writtenRow("", "1000", "mod.cpp", "99", "next", true));
        if (newestRow) {
            EXPECT_EQ(row(text, newestRow), eventRow(r.newestEvent, false));
        }
    }
}

TEST_F(EventLog, TheHeaderOnDiskIsAlwaysOneWholeState)
{
    // Whichever write of an event fails, the header holds the state before or after it.
    for (unsigned failing = 0; failing < 6; ++failing) {
        SCOPED_TRACE(failing);
        std::remove(file.c_str());
        InternalEventLog log(path(), 3, 0);
        addEvents(log, 1, 1);
        // Each pass puts the injected failure on a different write of the next add; the add's
        // result goes unchecked because it may fail.
        win::failFileWriteAfter(failing);
        log.add(AbsTime::noTime, 1000, "mod.cpp", 2, "e2");
        win::clearFileWriteFailure();
        const std::string h = header(contents());
        // (1, 1, 3) is the state before e2 and (2, 2, 3) the state after it; a header mixing the
        // two fails.
        EXPECT_TRUE(h == headerOf(1, 1, 3) || h == headerOf(2, 2, 3)) << h;
    }
}

TEST_F(EventLog, CapacityIsClampedAndZeroWritesNothing)
{
    {
        // Capacity 0 gives the 643-byte layout with no rows at all.
        InternalEventLog log(path(), 0, 0);
        ASSERT_TRUE(log.isOpen());
        const std::string before = contents();
        EXPECT_EQ(before.size(), 643u);
        EXPECT_EQ(before, freshLog(0));
        // An add to a log with no rows reports success and changes nothing.
        EXPECT_TRUE(log.add(AbsTime::noTime, 1000, "m", 1, "d"));
        EXPECT_EQ(contents(), before);
    }
    // 200000 is above the limit and is cut to 99999 rather than refused.
    InternalEventLog big(path(), 200000, 0);
    EXPECT_EQ(big.getCapacity(), 99999u);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // 643 + 685·99999 = 68 499 958 bytes.
    EXPECT_EQ(st.st_size, 643 + 685LL * 99999);
    EXPECT_TRUE(big.add(AbsTime::noTime, 1000, "m", 7, "d"));
    const std::string text = contents();
    EXPECT_EQ(header(text), headerOf(1, 1, 99999));
    EXPECT_EQ(row(text, 1), writtenRow("", "1000", "m", "7", "d", true));
    EXPECT_EQ(row(text, 99999), blankRow());
}

TEST_F(EventLog, LowPriorityIsFilteredButCountsAsDone)
{
    // With minimum priority 500, lower events are dropped while add still returns true, and 500
    // itself is written.
    InternalEventLog log(path(), 3, 500);
    const std::string before = contents();
    EXPECT_TRUE(log.add(AbsTime::noTime, 499, "m", 1, "d"));
    EXPECT_EQ(contents(), before);
    EXPECT_TRUE(log.add(AbsTime::noTime, 500, "m", 1, "d"));
    EXPECT_NE(contents(), before);
}

TEST_F(EventLog, TextsAreClippedToTheirCells)
{
    InternalEventLog log(path(), 2, 0);
    const std::string longText(300, 'm');
    const std::string longTime(60, 't');
    // Priority 4294967295 and line −1 both come out as 429496: the line appears as its unsigned
    // value, and both cells keep six characters, while the 300-character texts keep 255.
    ASSERT_TRUE(log.add(AbsTime::noTime, 4294967295u, longText.c_str(), -1, longText.c_str()));
    std::string text = contents();
    EXPECT_EQ(row(text, 1), writtenRow("", "429496", std::string(255, 'm'), "429496", std::string(255, 'm'), true));
    // addRow takes cell texts directly: 60 time characters are cut to the 48 after the anchor, and
    // null module and description give blank cells.
    ASSERT_TRUE(log.addRow(String(longTime.c_str()), String("1234567"), nullptr, String("12345678"), nullptr));
    text = contents();
    EXPECT_EQ(row(text, 2), writtenRow(std::string(48, 't'), "123456", "", "123456", "", true));
    EXPECT_EQ(text.size(), 643u + 2 * 685u);
    // Empty time for noTime: the cell is blank after the anchor.
    EXPECT_EQ(row(text, 1).substr(0, 90), kWhite + std::string(64 - 16, ' '));
}

TEST_F(EventLog, NeverFollowsASymbolicLinkNorOpensAFolder)
{
    const std::string target = dir + "/target.html";
    {
        std::ofstream out(target, std::ios::binary);
        out << "precious";
    }
    // The log's path becomes a link to an existing file before the first open.
    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
    {
        InternalEventLog log(path(), 3, 0);
        // Opening refuses the link, and add on a log that is not open returns false.
        EXPECT_FALSE(log.isOpen());
        EXPECT_FALSE(log.add(AbsTime::noTime, 1000, "m", 1, "d"));
    }
    std::ifstream in(target, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "precious");
    // A dangling link is not created through either.
    std::remove(target.c_str());
    {
        InternalEventLog log(path(), 3, 0);
        EXPECT_FALSE(log.isOpen());
    }
    struct stat st;
    // The dangling link's target still does not exist, so no file was created through it.
    EXPECT_NE(stat(target.c_str(), &st), 0);
    std::remove(file.c_str());
    // A folder in the log's place is not opened either.
    ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    InternalEventLog folder(path(), 3, 0);
    EXPECT_FALSE(folder.isOpen());
}

TEST_F(EventLog, ALinkSwappedInMeanwhileIsNeverWrittenThrough)
{
    const std::string target = dir + "/target.html";
    {
        std::ofstream out(target, std::ios::binary);
        out << "precious";
    }
    // Another process puts a link to the target in the log's place just
    // before one of the log's opens: the first, or one made later by name.
    for (unsigned swapAt = 1; swapAt <= 3; ++swapAt) {
        SCOPED_TRACE(swapAt);
        std::remove(file.c_str());
        // This header over a short body is rejected, so the log recreates the file, which gives
        // the hook more than one open to act on.
        write(headerOf(9, 9, 9) + "damaged, so the log is made anew");
        unsigned opens = 0;
        // The hook runs before each open and counts the opens; at the chosen one it swaps the log
        // file for a link to the target.
        win::setOpenHook([&](const char16_t*) {
            if (++opens == swapAt) {
                std::remove(file.c_str());
                ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
            }
        });
        {
            InternalEventLog log(path(), 3, 0);
            log.add(AbsTime::noTime, 1000, "m", 1, "d");
        }
        win::setOpenHook(nullptr);
        std::ifstream in(target, std::ios::binary);
        // Whichever open was raced, the target keeps its bytes.
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "precious");
    }
}

TEST_F(EventLog, UnopenablePathLeavesTheLogClosed)
{
    // The parent folder does not exist, so the file cannot be created.
    InternalEventLog log(WString((dir + "/missing/log.html").c_str()), 3, 0);
    EXPECT_FALSE(log.isOpen());
    EXPECT_FALSE(log.add(AbsTime::noTime, 1000, "m", 1, "d"));
    // addRow fails the same way, even with empty texts.
    EXPECT_FALSE(log.addRow(String(), String(), "m", String(), "d"));
}

TEST_F(EventLog, AFileThatCannotBeWrittenWholeIsNoLog)
{
    // Writes past 10000 bytes fail (EFBIG) instead of raising a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    // Capacity 100 needs 643 + 68 500 = 69 143 bytes, well past the 10 000-byte limit, so the new
    // file cannot be written in full.
    rlimit limit{10000, 10000};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    InternalEventLog log(path(), 100, 0);
    // A partly written file does not count as an open log.
    EXPECT_FALSE(log.isOpen());
    EXPECT_FALSE(log.add(AbsTime::noTime, 1000, "m", 1, "d"));
}
