#include "vq/qel/InternalEventLog.h"

#include "vq/qel/osdep/AbsTimeToString.h"
#include "vq/qel/osdep/IntegerToString.h"
#include "vq/qel/osdep/OSException.h"

#include "win/pathmap.h"

#include <sys/stat.h>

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
    static const std::string start = std::string(kGoldStart) + kCellOpen + kAnchor;
    return start;
}

int64 rowOffset(int32 row)
{
    return InternalEventLog::rowsOffset + static_cast<int64>(InternalEventLog::rowSize) * (row - 1);
}

// Copies text over the spaces of a cell, clipped to the cell's width.
void putText(char* row, const Cell& cell, const char* text, std::size_t length)
{
    if (!text)
        return;
    std::memcpy(row + cell.offset, text, std::min<std::size_t>(length, static_cast<std::size_t>(cell.width)));
}

void putText(char* row, const Cell& cell, const char* text)
{
    if (text)
        putText(row, cell, text, std::strlen(text));
}

bool hasRowFraming(const char* row)
{
    const bool white = std::memcmp(row, kWhiteStart, kWhiteStartSize) == 0;
    const bool gold = std::memcmp(row, kGoldStart, kGoldStartSize) == 0;
    if (!white && !gold)
        return false;
    for (const Frame& f : kRowFrames)
        if (std::memcmp(row + f.offset, f.text, static_cast<std::size_t>(f.size)) != 0)
            return false;
    return true;
}

// On this platform the log's path must name a regular file or nothing yet: a
// symbolic link is never followed, and nothing else is opened or truncated.
bool isRegularFileOrAbsent(const WString& path)
{
    const std::string native = win::toNativePath(path.c_str());
    if (native.empty())
        return true; // the open reports it
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0)
        return true; // missing, or unreachable: the open decides
    return S_ISREG(st.st_mode);
}

} // namespace

int64 InternalEventLog::fileSizeFor(uint32 rows) noexcept
{
    return headerSize + headSize + static_cast<int64>(rowSize) * rows + tailSize;
}

InternalEventLog::InternalEventLog(const WString& path, uint32 requested, uint32 minimum)
    : capacity(std::min(requested, maxCapacity)), count(0), current(0), minPriority(minimum)
{
    if (!isRegularFileOrAbsent(path))
        return;
    try {
        file.open(path, BinaryFile::ReadWrite);
    } catch (const OSException&) {
        try {
            file.open(path, BinaryFile::ReadWrite | BinaryFile::Create);
        } catch (const OSException&) {
            return;
        }
    }
    int32 storedCount = 0;
    int32 storedCurrent = 0;
    int32 storedCapacity = 0;
    if (!readHeader(&storedCount, &storedCurrent, &storedCapacity) ||
        !hasValidFraming(storedCount, storedCurrent, storedCapacity)) {
        create(path);
        return;
    }
    if (static_cast<uint32>(storedCapacity) == capacity) {
        count = storedCount;
        current = storedCurrent;
        return;
    }
    resize(path, storedCount, storedCurrent, storedCapacity);
}

bool InternalEventLog::seekTo(int64 offset)
{
    if (offset < 0 || offset > INT32_MAX)
        return false;
    return file.seek(static_cast<int32>(offset), SEEK_SET) == static_cast<int32>(offset);
}

bool InternalEventLog::writeAll(const void* data, int64 size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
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
        if (!seekTo(static_cast<int64>(i) * headerLineSize) || !readAll(line, headerLineSize))
            return false;
        if (std::memcmp(line, kHeaderLine, 4) != 0 || std::memcmp(line + 14, kHeaderLine + 14, 4) != 0)
            return false;
        // Digits from the start of the ten bytes, then only spaces.
        int64 value = 0;
        int32 digits = 0;
        while (digits < 10 && line[4 + digits] >= '0' && line[4 + digits] <= '9')
            value = value * 10 + (line[4 + digits++] - '0');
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

// The header's numbers hold together with each other, with the file's size
// and with its fixed head and tail.
bool InternalEventLog::hasValidFraming(int32 storedCount, int32 storedCurrent, int32 storedCapacity)
{
    if (storedCapacity < 0 || static_cast<uint32>(storedCapacity) > maxCapacity)
        return false;
    if (storedCount < 0 || storedCount > storedCapacity || storedCurrent < 0 || storedCurrent > storedCapacity)
        return false;
    // Rows fill 1, 2, ... until the ring is full; before the first row
    // `current` is 0 or the capacity.
    if (storedCount == 0) {
        if (storedCurrent != 0 && storedCurrent != storedCapacity)
            return false;
    } else if (storedCount < storedCapacity) {
        if (storedCurrent != storedCount)
            return false;
    } else if (storedCurrent == 0) {
        return false;
    }
    const int64 size = fileSizeFor(static_cast<uint32>(storedCapacity));
    if (file.seek(0, SEEK_END) != size)
        return false;
    std::string head(static_cast<std::size_t>(headSize), '\0');
    if (!seekTo(headerSize) || !readAll(&head[0], headSize) || head != pageHead())
        return false;
    char tail[tailSize];
    if (!seekTo(size - tailSize) || !readAll(tail, tailSize) || std::memcmp(tail, kTail, tailSize) != 0)
        return false;
    return true;
}

bool InternalEventLog::readRows(int32 first, int32 rows, char* out)
{
    if (rows <= 0)
        return true;
    if (!seekTo(rowOffset(first)) || !readAll(out, static_cast<int64>(rows) * rowSize))
        return false;
    for (int32 i = 0; i < rows; ++i)
        if (!hasRowFraming(out + static_cast<std::size_t>(i) * rowSize))
            return false;
    return true;
}

void InternalEventLog::resize(const WString& path, int32 storedCount, int32 storedCurrent, int32 storedCapacity)
{
    (void)storedCapacity;
    const int32 kept = static_cast<int32>(std::min<uint32>(static_cast<uint32>(storedCount), capacity));
    std::vector<char> rows(static_cast<std::size_t>(kept) * rowSize);
    bool readOk = true;
    if (kept > storedCurrent) {
        // The ring had wrapped: the older part ends at row `count`, the newer
        // part is rows 1 ... current.
        const int32 older = kept - storedCurrent;
        readOk = readRows(storedCount - older + 1, older, rows.data()) &&
                 readRows(1, storedCurrent, rows.data() + static_cast<std::size_t>(older) * rowSize);
    } else {
        readOk = readRows(storedCurrent - kept + 1, kept, rows.data());
    }
    if (!readOk) {
        create(path);
        return;
    }
    // Only the newest kept row is gold.
    for (int32 i = 0; i < kept; ++i) {
        const std::string& start = i == kept - 1 ? goldStart() : blankRow();
        std::memcpy(rows.data() + static_cast<std::size_t>(i) * rowSize, start.data(), highlightSize);
    }
    if (!reopen(path))
        return;
    count = kept;
    current = kept;
    if (!writeHeader(kept, kept, static_cast<int32>(capacity)) || !writeBody(rows.data(), kept))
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
    current = static_cast<int32>(capacity);
    // A file that cannot be written whole is no log: it is closed, and the
    // next process finds it damaged and makes it anew.
    if (!writeHeader(0, current, static_cast<int32>(capacity)) || !writeBody(nullptr, 0))
        file.close();
}

bool InternalEventLog::reopen(const WString& path)
{
    file.close();
    if (!isRegularFileOrAbsent(path))
        return false;
    try {
        file.open(path, BinaryFile::ReadWrite | BinaryFile::Create | BinaryFile::Truncate);
    } catch (const OSException&) {
        return false;
    }
    return true;
}

bool InternalEventLog::writeNumber(int32 value)
{
    char line[headerLineSize];
    std::memcpy(line, kHeaderLine, headerLineSize);
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%u", static_cast<uint32>(value));
    std::memcpy(line + 4, digits, static_cast<std::size_t>(std::min(n, 10)));
    return writeAll(line, headerLineSize);
}

bool InternalEventLog::writeHeader(int32 newCount, int32 newCurrent, int32 newCapacity)
{
    return seekTo(0) && writeNumber(newCount) && writeNumber(newCurrent) && writeNumber(newCapacity);
}

bool InternalEventLog::add(const AbsTime& time, uint32 priority, const char* module, int32 line,
                           const char* description)
{
    if (!isOpen())
        return false;
    if (priority < minPriority || capacity == 0)
        return true;
    try {
        const String priorityText(IntegerToString(priority, 10));
        const String lineText(IntegerToString(static_cast<uint32>(line), 10));
        String timeText;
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
    if (current != 0) {
        if (!seekTo(rowOffset(current)) || !writeAll(blankRow().data(), highlightSize))
            return false;
    }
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
    if (!seekTo(rowOffset(current)) || !writeAll(row.data(), rowSize))
        return false;
    return writeHeader(count, current, static_cast<int32>(capacity));
}

} // namespace osdep
} // namespace qel
} // namespace vq
