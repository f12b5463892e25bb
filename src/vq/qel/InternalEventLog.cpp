/*
 * Keeps a fixed-size HTML file as a ring of equal-length table rows. The file holds three header
 * lines with count, current row and capacity as decimal text inside HTML comments, then a fixed
 * page head, `capacity` rows and a fixed tail. Because every row has the same size, rowOffset
 * finds row n (counted from 1) without reading anything. The constructor either accepts an
 * existing file, repairs counters that disagree by reading the rows, recreates a damaged file, or
 * rewrites the file for a new capacity. add formats one event, and addRow overwrites the row after
 * `current`, makes it the only gold row (the anchor the page head links to) and then rewrites the
 * header.
 */
#include "vq/qel/InternalEventLog.h"

#include "vq/qel/osdep/AbsTimeToString.h"
#include "vq/qel/osdep/IntegerToString.h"
#include "vq/qel/osdep/OSException.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace vq {
namespace qel {
namespace osdep {
namespace {

// Each literal gets a Size constant that leaves out the terminating NUL; that is the byte count
// written to disk.
#define VQ_LITERAL(name, text) \
    constexpr char name[] = text; \
    constexpr int32 name##Size = static_cast<int32>(sizeof(name) - 1)

VQ_LITERAL(kHeadLine1, "<html>\n");
VQ_LITERAL(kHeadLine2, "<head><meta name=\"GENERATOR\" content=\"VQ Internal Event Log for Quarrow\">"
                       "<title>Internal Event Log </title></head>\n");
VQ_LITERAL(kHeadLine3, "<body>\n");
VQ_LITERAL(kHeadLine4, "<a href=\"#X\"><font color=\"#912B65\"><center><b>Click here to view the most recent "
                       "Internal Event.</b></center></font></a>\n");
VQ_LITERAL(kHeadLine5, "<table border>\n");
VQ_LITERAL(kHeadLine6, "<tr bgcolor=\"#006696\" align=center><td><font color=\"#FFFFFF\"><b>Time</b></font></td>"
                       "<td><font color=\"#FFFFFF\"><b>Priority</b></font></td><td><font color=\"#FFFFFF\">"
                       "<b>Module</b></font></td><td><font color=\"#FFFFFF\"><b>Line</b></font></td>"
                       "<td><font color=\"#FFFFFF\"><b>Description</b></font></td></tr>\n");
VQ_LITERAL(kTail, "</table>\n</body>\n</html>\n");
VQ_LITERAL(kWhiteStart, "<tr bgcolor=\"#FFFFFF\">");
VQ_LITERAL(kGoldStart, "<tr bgcolor=\"#FFD700\">");
VQ_LITERAL(kAnchor, "<a name=\"X\"></a>");
VQ_LITERAL(kCellOpen, "<td>");
VQ_LITERAL(kCellOpenCentered, "<td align=center>");
VQ_LITERAL(kCellClose, "</td>");
VQ_LITERAL(kRowClose, "</tr>");
VQ_LITERAL(kHeaderLine, "<!--          -->\n");

#undef VQ_LITERAL

// These asserts pin the literal lengths, on which the fixed header and row offsets depend.
static_assert(kHeadLine1Size == 7 && kHeadLine2Size == 115 && kHeadLine3Size == 7, "page head");
static_assert(kHeadLine4Size == 121 && kHeadLine5Size == 15 && kHeadLine6Size == 299, "page head");
static_assert(kTailSize == InternalEventLog::tailSize, "tail");
static_assert(kHeaderLineSize == InternalEventLog::headerLineSize, "header line");
static_assert(kWhiteStartSize + kCellOpenSize + kAnchorSize == InternalEventLog::highlightSize, "highlight");

// Cells: offset within the row and width.
struct Cell {
    int32 offset;
    int32 width;
};
// Each cell fills the spaces between two frames. Example: the priority cell starts where the `<td
// align=center>` placed at 95 ends (95 + 17 = 112) and runs 6 bytes to the `</td>` at 118.
constexpr Cell kPriorityCell{112, 6};
constexpr Cell kModuleCell{127, 255};
constexpr Cell kLineCell{404, 6};
constexpr Cell kDescriptionCell{419, 255};
// The time text follows the anchor of the gold row.
constexpr Cell kTimeText{InternalEventLog::highlightSize, 48};

// Fixed parts of every row: offset and text.
struct Frame {
    int32 offset;
    const char* text;
    int32 size;
};
// The offsets follow from the literal lengths. Every row opens with a 22-byte white or gold start,
// so the first `<td>` sits at 22; both starts are 22 bytes long, so either can replace the other
// in place.
constexpr Frame kRowFrames[] = {
    {22, kCellOpen, kCellOpenSize},
    {90, kCellClose, kCellCloseSize},
    {95, kCellOpenCentered, kCellOpenCenteredSize},
    {118, kCellClose, kCellCloseSize},
    {123, kCellOpen, kCellOpenSize},
    {382, kCellClose, kCellCloseSize},
    {387, kCellOpenCentered, kCellOpenCenteredSize},
    {410, kCellClose, kCellCloseSize},
    {415, kCellOpen, kCellOpenSize},
    {674, kCellClose, kCellCloseSize},
    {679, kRowClose, kRowCloseSize},
    {684, "\n", 1},
};

const std::string& pageHead()
{
    static const std::string head = std::string(kHeadLine1) + kHeadLine2 + kHeadLine3 + kHeadLine4 + kHeadLine5 +
                                    kHeadLine6;
    return head;
}

const std::string& blankRow()
{
    // Built once: row-length spaces with the white start and every frame at its offset. An
    // unwritten row on disk is exactly this text.
    static const std::string row = [] {
        std::string r(InternalEventLog::rowSize, ' ');
        r.replace(0, kWhiteStartSize, kWhiteStart);
        for (const Frame& f : kRowFrames)
            r.replace(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.size), f.text, f.size);
        return r;
    }();
    return row;
}

const std::string& goldStart()
{
    // The first highlightSize bytes of a gold row. In a white row the same bytes hold the white
    // start, `<td>` and spaces where the anchor goes, so writing either prefix switches a row
    // between gold and white.
    static const std::string start = std::string(kGoldStart) + kCellOpen + kAnchor;
    return start;
}

int64 rowOffset(int32 row)
{
    // Rows count from 1, and row 1 starts at rowsOffset.
    return InternalEventLog::rowsOffset + static_cast<int64>(InternalEventLog::rowSize) * (row - 1);
}

// Copies text over the spaces of a cell, clipped to the cell's width.
void putText(char* row, const Cell& cell, const char* text, std::size_t length)
{
    if (!text)
        return;
    // Shorter text leaves the rest of the cell as spaces; longer text is cut at the cell's width,
    // so the frames are never overwritten.
    std::memcpy(row + cell.offset, text, std::min<std::size_t>(length, static_cast<std::size_t>(cell.width)));
}

void putText(char* row, const Cell& cell, const char* text)
{
    if (text)
        putText(row, cell, text, std::strlen(text));
}

bool hasRowFraming(const char* row)
{
    // Only the fixed parts are checked; the cell contents may be anything.
    const bool white = std::memcmp(row, kWhiteStart, kWhiteStartSize) == 0;
    const bool gold = std::memcmp(row, kGoldStart, kGoldStartSize) == 0;
    if (!white && !gold)
        return false;
    for (const Frame& f : kRowFrames)
        if (std::memcmp(row + f.offset, f.text, static_cast<std::size_t>(f.size)) != 0)
            return false;
    return true;
}

// Any text in a row, or a gold start, makes it differ from the blank row.
bool isWritten(const char* row) { return std::memcmp(row, blankRow().data(), InternalEventLog::rowSize) != 0; }

bool isGold(const char* row) { return std::memcmp(row, kGoldStart, kGoldStartSize) == 0; }

} // namespace

int64 InternalEventLog::fileSizeFor(uint32 rows) noexcept
{
    return headerSize + headSize + static_cast<int64>(rowSize) * rows + tailSize;
}

InternalEventLog::InternalEventLog(const WString& path, uint32 requested, uint32 minimum)
    : capacity(std::min(requested, maxCapacity)), count(0), current(0), minPriority(minimum)
{
    // If the file cannot be opened, or is not a regular file, the log stays closed and add returns
    // false.
    if (!openFile(path))
        return;
    int32 storedCount = 0;
    int32 storedCurrent = 0;
    int32 storedCapacity = 0;
    // Unreadable or out-of-range header numbers, a wrong file size, or a changed head or tail all
    // make the file be emptied and written anew through the descriptor that is already open.
    if (!readHeader(&storedCount, &storedCurrent, &storedCapacity) ||
        !hasValidFraming(storedCount, storedCurrent, storedCapacity)) {
        create(path);
        return;
    }
    // Counters in range that disagree are a header half written or written
    // over by another process: the rows tell where the ring stands.
    if (!countersAgree(storedCount, storedCurrent, storedCapacity) &&
        !repairCounters(storedCount, storedCurrent, storedCapacity)) {
        file.close();
        return;
    }
    // With the same capacity, the file is used as it stands.
    if (static_cast<uint32>(storedCapacity) == capacity) {
        count = storedCount;
        current = storedCurrent;
        return;
    }
    // Otherwise the newest rows are carried into a file of the new capacity.
    resize(path, storedCount, storedCurrent, storedCapacity);
}

bool InternalEventLog::openFile(const WString& path)
{
    file.close();
    // Never through a link, and a missing file is made exclusively: a name
    // put there meanwhile is tried once more, never taken over.
    for (int attempt = 0; attempt < 2 && !file.isOpen(); ++attempt) {
        try {
            file.open(path, BinaryFile::ReadWrite | BinaryFile::NoFollow);
        } catch (const OSException&) {
            try {
                file.open(path, BinaryFile::ReadWrite | BinaryFile::Create | BinaryFile::Exclusive |
                                    BinaryFile::NoFollow);
            } catch (const OSException&) {
            }
        }
    }
    // A directory, device or any other non-regular file is never used as a log.
    if (file.isOpen() && !file.isRegularFile())
        file.close();
    return file.isOpen();
}

bool InternalEventLog::seekTo(int64 offset)
{
    // file.seek takes a 32-bit offset, so larger offsets fail here instead of being cut. Success
    // requires the returned position to equal the offset.
    if (offset < 0 || offset > INT32_MAX)
        return false;
    return file.seek(static_cast<int32>(offset), SEEK_SET) == static_cast<int32>(offset);
}

bool InternalEventLog::writeAll(const void* data, int64 size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // A write may take fewer bytes than asked, so the loop continues from where it stopped; 0
        // or an error ends it with false.
        const int32 written = file.write(p, static_cast<uint64>(size));
        if (written <= 0)
            return false;
        p += written;
        size -= written;
    }
    return true;
}

bool InternalEventLog::readAll(void* data, int64 size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const int32 got = file.read(p, static_cast<uint64>(size));
        if (got <= 0)
            return false; // the end of the file is damage, never data
        p += got;
        size -= got;
    }
    return true;
}

bool InternalEventLog::readHeader(int32* storedCount, int32* storedCurrent, int32* storedCapacity)
{
    int32* const targets[3] = {storedCount, storedCurrent, storedCapacity};
    for (int32 i = 0; i < 3; ++i) {
        char line[headerLineSize];
        // Each line is headerLineSize bytes: the four-byte comment opening, ten bytes of digits
        // padded with spaces, and the four-byte close starting at 14.
        if (!seekTo(static_cast<int64>(i) * headerLineSize) || !readAll(line, headerLineSize))
            return false;
        if (std::memcmp(line, kHeaderLine, 4) != 0 || std::memcmp(line + 14, kHeaderLine + 14, 4) != 0)
            return false;
        // Digits from the start of the ten bytes, then only spaces.
        int64 value = 0;
        int32 digits = 0;
        while (digits < 10 && line[4 + digits] >= '0' && line[4 + digits] <= '9')
            value = value * 10 + (line[4 + digits++] - '0');
        // No digit at all, or a number above INT32_MAX, marks the header as damaged; ten digits
        // can reach 9999999999.
        if (digits == 0 || value > INT32_MAX)
            return false;
        for (int32 j = 4 + digits; j < 14; ++j)
            if (line[j] != ' ')
                return false;
        if (targets[i])
            *targets[i] = static_cast<int32>(value);
    }
    return true;
}

// The header's numbers lie in range and agree with the file's size and with
// its fixed head and tail.
bool InternalEventLog::hasValidFraming(int32 storedCount, int32 storedCurrent, int32 storedCapacity)
{
    // current may equal the capacity, as create leaves it, and count never exceeds the capacity.
    if (storedCapacity < 0 || static_cast<uint32>(storedCapacity) > maxCapacity)
        return false;
    if (storedCount < 0 || storedCount > storedCapacity || storedCurrent < 0 || storedCurrent > storedCapacity)
        return false;
    const int64 size = fileSizeFor(static_cast<uint32>(storedCapacity));
    if (file.size() != size)
        return false;
    std::string head(static_cast<std::size_t>(headSize), '\0');
    if (!seekTo(headerSize) || !readAll(&head[0], headSize) || head != pageHead())
        return false;
    char tail[tailSize];
    if (!seekTo(size - tailSize) || !readAll(tail, tailSize) || std::memcmp(tail, kTail, tailSize) != 0)
        return false;
    return true;
}

// Rows fill 1, 2, ... until the ring is full; before the first row `current`
// is 0 or the capacity.
bool InternalEventLog::countersAgree(int32 storedCount, int32 storedCurrent, int32 storedCapacity)
{
    // Example with capacity 5: count 0 goes with current 0 or 5, count 3 with current 3, and count
    // 5 with any current from 1 to 5.
    if (storedCount == 0)
        return storedCurrent == 0 || storedCurrent == storedCapacity;
    if (storedCount < storedCapacity)
        return storedCurrent == storedCount;
    return storedCurrent != 0;
}

// The newest row is the gold one (the header's if it names a gold row, else
// the last gold row, else the last written row); the ring has wrapped when the
// row after it is written. Only the newest row stays gold.
bool InternalEventLog::repairCounters(int32& storedCount, int32& storedCurrent, int32 storedCapacity)
{
    // Holds one flag per row, indexed from 1, with one spare past the last row so that
    // written[newest + 1] is always in range. Rows are read 64 at a time.
    std::vector<bool> written(static_cast<std::size_t>(storedCapacity) + 2, false);
    std::vector<int32> goldRows;
    constexpr int32 kBatch = 64;
    std::vector<char> batch(static_cast<std::size_t>(kBatch) * rowSize);
    for (int32 first = 1; first <= storedCapacity; first += kBatch) {
        const int32 n = std::min(kBatch, storedCapacity - first + 1);
        if (!seekTo(rowOffset(first)) || !readAll(batch.data(), static_cast<int64>(n) * rowSize))
            return false;
        for (int32 i = 0; i < n; ++i) {
            const char* row = batch.data() + static_cast<std::size_t>(i) * rowSize;
            written[static_cast<std::size_t>(first + i)] = isWritten(row);
            if (isGold(row))
                goldRows.push_back(first + i);
        }
    }
    int32 newest = 0;
    if (std::find(goldRows.begin(), goldRows.end(), storedCurrent) != goldRows.end())
        newest = storedCurrent;
    else if (!goldRows.empty())
        newest = goldRows.back();
    else
        for (int32 i = storedCapacity; i >= 1 && newest == 0; --i)
            if (written[static_cast<std::size_t>(i)])
                newest = i;
    // No written row gives the same empty state create writes. Example with capacity 5: rows 1 to
    // 5 written and row 2 gold give current 2 and count 5, because row 3 is written; only rows 1
    // and 2 written, with row 2 gold, give count 2.
    if (newest == 0) {
        storedCount = 0;
        storedCurrent = storedCapacity;
    } else {
        storedCurrent = newest;
        storedCount = newest == storedCapacity || written[static_cast<std::size_t>(newest) + 1] ? storedCapacity
                                                                                                : newest;
    }
    // Every other gold row gets the white prefix back, then the newest row gets the gold one, so
    // the page's single anchor marks the newest row.
    for (int32 gold : goldRows)
        if (gold != newest && (!seekTo(rowOffset(gold)) || !writeAll(blankRow().data(), highlightSize)))
            return false;
    if (newest != 0 && (!seekTo(rowOffset(newest)) || !writeAll(goldStart().data(), highlightSize)))
        return false;
    return writeHeader(storedCount, storedCurrent, storedCapacity);
}

// Appends the rows first ... first + rows - 1 that are framed as this log
// writes them; a damaged or unreadable row is left out.
void InternalEventLog::keepRows(int32 first, int32 rows, std::vector<char>& kept)
{
    if (rows <= 0)
        return;
    // Reads as much as the file gives, and only whole rows in what was read are checked, so a
    // short file loses its last rows instead of failing.
    std::vector<char> read(static_cast<std::size_t>(rows) * rowSize);
    if (!seekTo(rowOffset(first)))
        return;
    int64 got = 0;
    while (got < static_cast<int64>(read.size())) {
        const int32 n = file.read(read.data() + got, static_cast<uint64>(static_cast<int64>(read.size()) - got));
        if (n <= 0)
            break;
        got += n;
    }
    for (int64 at = 0; at + rowSize <= got; at += rowSize)
        if (hasRowFraming(read.data() + at))
            kept.insert(kept.end(), read.data() + at, read.data() + at + rowSize);
}

void InternalEventLog::resize(const WString& path, int32 storedCount, int32 storedCurrent, int32 storedCapacity)
{
    (void)storedCapacity;
    // Keeps the newest min(count, new capacity) rows, oldest first. Example: old capacity 10,
    // full, current 3 and new capacity 6 keep rows 8 to 10 and then rows 1 to 3; full with current
    // 7 and new capacity 5 keeps rows 3 to 7.
    const int32 wanted = static_cast<int32>(std::min<uint32>(static_cast<uint32>(storedCount), capacity));
    std::vector<char> rows;
    rows.reserve(static_cast<std::size_t>(wanted) * rowSize);
    if (wanted > storedCurrent) {
        // The ring had wrapped: the older part ends at row `count`, the newer
        // part is rows 1 ... current.
        const int32 older = wanted - storedCurrent;
        keepRows(storedCount - older + 1, older, rows);
        keepRows(1, storedCurrent, rows);
    } else {
        keepRows(storedCurrent - wanted + 1, wanted, rows);
    }
    // Damaged rows were dropped, so fewer than `wanted` rows may remain.
    const int32 kept = static_cast<int32>(rows.size() / rowSize);
    // Only the newest kept row is gold.
    for (int32 i = 0; i < kept; ++i) {
        const std::string& start = i == kept - 1 ? goldStart() : blankRow();
        std::memcpy(rows.data() + static_cast<std::size_t>(i) * rowSize, start.data(), highlightSize);
    }
    if (!reopen(path))
        return;
    // The kept rows become rows 1 to kept, so the next event goes into row kept + 1.
    count = kept;
    current = kept;
    // writeBody continues from where writeHeader stopped, at headerSize, so the header has to be
    // written first.
    if (!writeHeader(count, current, static_cast<int32>(capacity)) || !writeBody(rows.data(), kept))
        file.close();
}

bool InternalEventLog::writeBody(const char* keptRows, int32 keptCount)
{
    if (!writeAll(pageHead().data(), headSize))
        return false;
    if (keptCount > 0 && !writeAll(keptRows, static_cast<int64>(keptCount) * rowSize))
        return false;
    // Blank rows in batches: a file of many rows takes few writes.
    constexpr int32 kBatch = 64;
    std::string batch;
    batch.reserve(static_cast<std::size_t>(kBatch) * rowSize);
    for (int32 i = 0; i < kBatch; ++i)
        batch += blankRow();
    // After the kept rows, every remaining row of the capacity is written blank.
    int32 blanks = static_cast<int32>(capacity) - keptCount;
    while (blanks > 0) {
        const int32 n = std::min(blanks, kBatch);
        if (!writeAll(batch.data(), static_cast<int64>(n) * rowSize))
            return false;
        blanks -= n;
    }
    return writeAll(kTail, tailSize);
}

void InternalEventLog::create(const WString& path)
{
    if (!reopen(path))
        return;
    count = 0;
    // Setting current to the capacity makes the first addRow wrap around to row 1.
    current = static_cast<int32>(capacity);
    // A file that cannot be written whole is no log: it is closed, and the
    // next process finds it damaged and makes it anew.
    if (!writeHeader(0, current, static_cast<int32>(capacity)) || !writeBody(nullptr, 0))
        file.close();
}

bool InternalEventLog::reopen(const WString& path)
{
    // Emptied through the descriptor already held: a name swapped for a link
    // meanwhile is never followed.
    if (!file.isOpen() && !openFile(path))
        return false;
    if (!file.setSize(0) || !seekTo(0)) {
        file.close();
        return false;
    }
    return true;
}


void InternalEventLog::formatHeaderLine(char* line, int32 value)
{
    std::memcpy(line, kHeaderLine, headerLineSize);
    char digits[16];
    // Written as unsigned decimal; at most ten digits are copied, and a shorter number leaves the
    // template's spaces after it.
    const int n = std::snprintf(digits, sizeof digits, "%u", static_cast<uint32>(value));
    std::memcpy(line + 4, digits, static_cast<std::size_t>(std::min(n, 10)));
}

bool InternalEventLog::writeNumber(int32 value)
{
    char line[headerLineSize];
    formatHeaderLine(line, value);
    return writeAll(line, headerLineSize);
}

// One write, so the three numbers on disk are always those of one state.
bool InternalEventLog::writeHeader(int32 newCount, int32 newCurrent, int32 newCapacity)
{
    char header[headerSize];
    formatHeaderLine(header, newCount);
    formatHeaderLine(header + headerLineSize, newCurrent);
    formatHeaderLine(header + 2 * headerLineSize, newCapacity);
    // A partial write counts as a failure and is not retried.
    return seekTo(0) && file.write(header, headerSize) == headerSize;
}

bool InternalEventLog::add(const AbsTime& time, uint32 priority, const char* module, int32 line,
                           const char* description)
{
    if (!isOpen())
        return false;
    // Filtered events and a log without rows count as handled, not as failures.
    if (priority < minPriority || capacity == 0)
        return true;
    try {
        const String priorityText(IntegerToString(priority, 10));
        const String lineText(IntegerToString(static_cast<uint32>(line), 10));
        String timeText;
        // noTime leaves the time cell blank.
        if (time != AbsTime::noTime) {
            AbsTime copy = time;
            timeText = String(AbsTimeToString(copy, nullptr, nullptr, 3, timeKindLocal, false, nullptr));
        }
        return addRow(timeText, priorityText, module, lineText, description);
    } catch (const std::exception&) {
        return false;
    }
}

bool InternalEventLog::addRow(const String& time, const String& priority, const char* module, const String& line,
                              const char* description)
{
    if (!isOpen())
        return false;
    if (capacity == 0)
        return true;
    // Turns the previous newest row white again by restoring its prefix; current 0 names no row.
    if (current != 0) {
        if (!seekTo(rowOffset(current)) || !writeAll(blankRow().data(), highlightSize))
            return false;
    }
    // Advances with wrap-around: with capacity 5, current 5 goes to 1. count stops rising at the
    // capacity.
    current = static_cast<uint32>(current) + 1 > capacity ? 1 : current + 1;
    if (static_cast<uint32>(count) < capacity)
        ++count;

    std::string row = blankRow();
    row.replace(0, highlightSize, goldStart());
    putText(&row[0], kTimeText, time.data(), time.size());
    putText(&row[0], kPriorityCell, priority.data(), priority.size());
    putText(&row[0], kModuleCell, module);
    putText(&row[0], kLineCell, line.data(), line.size());
    putText(&row[0], kDescriptionCell, description);
    // The row is written before the header, so the header on disk never names a row whose text is
    // not yet there.
    if (!seekTo(rowOffset(current)) || !writeAll(row.data(), rowSize))
        return false;
    return writeHeader(count, current, static_cast<int32>(capacity));
}

} // namespace osdep
} // namespace qel
} // namespace vq
