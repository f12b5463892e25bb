#pragma once
// A file opened through the C run time's descriptors with the library's own
// open flags; always binary.
#include "vq/qel/Types.h"
#include "vq/qel/WString.h"

namespace vq {
namespace qel {
namespace osdep {

class BinaryFile {
public:
    enum : uint32 {
        Read = 1,
        Write = 2,
        ReadWrite = 4,
        Truncate = 8,
        Create = 0x10,
        // With Create: fail when the name exists already.
        Exclusive = 0x20,
        // Never open through a symbolic link in the last component.
        NoFollow = 0x40,
    };

    BinaryFile() noexcept;
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // PosixError when a file is already open or the open fails.
    void open(const WString& path, uint32 flags);
    // -1 when no file is open; else the run time's answer. A count above
    // 0xFFFFFFFF throws OutOfRange.
    int32 read(void* buffer, uint64 count);
    int32 write(const void* data, uint64 count);
    // SEEK_SET, SEEK_CUR or SEEK_END; the new position or -1.
    int32 seek(int32 offset, int32 origin);
    void close();
    // Through the open descriptor, so they concern the file opened whatever
    // its name meanwhile names: whether it is a regular file, its size (-1
    // when unknown), and setting its size.
    bool isRegularFile() const noexcept;
    int64 size() const noexcept;
    bool setSize(int64 newSize) noexcept;
    bool isOpen() const noexcept { return fd != -1; }

    // The C run time's open flags for the library's flags (_O_BINARY always added).
    static int32 runtimeFlags(uint32 flags) noexcept;

private:
    int32 fd;
};

} // namespace osdep
} // namespace qel
} // namespace vq
