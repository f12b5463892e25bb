#pragma once
// A ring of the most recent events in one HTML file of fixed size: a header of
// three numbers in HTML comments, a fixed page head, `capacity` rows of fixed
// length and a fixed tail. Adding an event rewrites two rows and the header in
// place; the newest row is gold and carries the anchor X.
#include "vq/qel/AbsTime.h"
#include "vq/qel/String.h"
#include "vq/qel/Types.h"
#include "vq/qel/WString.h"
#include "vq/qel/osdep/BinaryFile.h"

#include <vector>

namespace vq {
namespace qel {
namespace osdep {

class InternalEventLog {
public:
    static constexpr uint32 maxCapacity = 99999;
    static constexpr int32 headerLineSize = 18;
    static constexpr int32 headerSize = 3 * headerLineSize;
    static constexpr int32 headSize = 564;
    static constexpr int32 rowSize = 685;
    static constexpr int32 rowsOffset = headerSize + headSize; // 618
    static constexpr int32 tailSize = 25;
    static constexpr int32 highlightSize = 42;

    // Opens and adopts the file, resizes it to `capacity` rows (at most
    // 99999, keeping the newest rows that are intact), or creates it; a file
    // whose framing or size does not hold together is made anew, and a header
    // whose counters disagree is mended from the rows. A file that cannot be
    // opened or made leaves the log closed for good. The path is never
    // followed through a symbolic link, and only a regular file is written.
    InternalEventLog(const WString& path, uint32 capacity, uint32 minPriority);
    InternalEventLog(const InternalEventLog&) = delete;
    InternalEventLog& operator=(const InternalEventLog&) = delete;

    // Writes one event as the newest row: the time as the user's local short
    // date and time with milliseconds. True also when the priority is below
    // the minimum or the capacity is 0; false when closed or a write failed.
    bool add(const AbsTime& time, uint32 priority, const char* module, int32 line, const char* description);
    // Writes the texts, each clipped to its cell, as the newest row.
    bool addRow(const String& time, const String& priority, const char* module, const String& line,
                const char* description);

    // A new, empty file of `capacity` rows.
    void create(const WString& path);
    // Empties the file open (opening it first when none is); false, and
    // closed, when that fails.
    bool reopen(const WString& path);
    // The three numbers of the header; false when a line is missing or not
    // framed as this log writes it (the numbers read so far are stored).
    bool readHeader(int32* count, int32* current, int32* capacity);
    // The three lines in one write.
    bool writeHeader(int32 count, int32 current, int32 capacity);
    // One header line at the file position.
    bool writeNumber(int32 value);

    bool isOpen() const noexcept { return file.isOpen(); }
    void close() { file.close(); }
    uint32 getCapacity() const noexcept { return capacity; }
    int32 getCount() const noexcept { return count; }
    int32 getCurrent() const noexcept { return current; }

    // File size for a capacity: 643 + 685 x capacity.
    static int64 fileSizeFor(uint32 capacity) noexcept;

private:
    bool seekTo(int64 offset);
    bool writeAll(const void* data, int64 size);
    bool readAll(void* data, int64 size);
    bool openFile(const WString& path);
    bool hasValidFraming(int32 storedCount, int32 storedCurrent, int32 storedCapacity);
    static bool countersAgree(int32 storedCount, int32 storedCurrent, int32 storedCapacity);
    bool repairCounters(int32& storedCount, int32& storedCurrent, int32 storedCapacity);
    void keepRows(int32 first, int32 rows, std::vector<char>& kept);
    static void formatHeaderLine(char* line, int32 value);
    void resize(const WString& path, int32 storedCount, int32 storedCurrent, int32 storedCapacity);
    bool writeBody(const char* keptRows, int32 keptCount);

    BinaryFile file;
    uint32 capacity;
    int32 count;
    int32 current;
    uint32 minPriority;
};

} // namespace osdep
} // namespace qel
} // namespace vq
