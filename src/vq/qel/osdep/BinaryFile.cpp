/*
 * Wraps a C run-time file descriptor. open maps the library flags to _O_ flags and keeps the
 * descriptor; the I/O calls pass through to the run time, and close or the destructor releases it.
 * fd is -1 whenever no file is open. read, write and seek then answer -1, isRegularFile false,
 * size -1 and setSize false.
 */
#include "vq/qel/osdep/BinaryFile.h"

#include "vq/qel/NumericCast.h"
#include "vq/qel/osdep/PosixError.h"

#include "win/files.h"

#include <cerrno>

namespace vq {
namespace qel {
namespace osdep {
namespace {

constexpr const char* kFile = "vq\\qel\\osdep\\BinaryFile";

} // namespace

BinaryFile::BinaryFile() noexcept : fd(-1) {}

BinaryFile::~BinaryFile() { close(); }

int32 BinaryFile::runtimeFlags(uint32 flags) noexcept
{
    // Each library bit adds its run-time flag on its own, with no combination checked, e.g.
    // Write|Create|Truncate gives _O_BINARY|_O_WRONLY|_O_CREAT|_O_TRUNC.
    int32 mapped = win::_O_BINARY;
    if (flags & Read)
        mapped |= win::_O_RDONLY;
    if (flags & Write)
        mapped |= win::_O_WRONLY;
    if (flags & ReadWrite)
        mapped |= win::_O_RDWR;
    if (flags & Truncate)
        mapped |= win::_O_TRUNC;
    if (flags & Create)
        mapped |= win::_O_CREAT;
    if (flags & Exclusive)
        mapped |= win::_O_EXCL;
    if (flags & NoFollow)
        mapped |= win::_O_NOFOLLOW;
    return mapped;
}

void BinaryFile::open(const WString& path, uint32 flags)
{
    if (fd != -1) {
        // Nothing failed in the run time here: give the error a number of its own.
        errno = EINVAL;
        throw stampAndCopy(PosixError(), kFile, 87);
    }
    // Permission bits matter only with Create and give a new file read and write access.
    const int permission = (flags & Create) ? (win::_S_IREAD | win::_S_IWRITE) : 0;
    const int opened = win::_wopen(path.data(), runtimeFlags(flags), permission);
    if (opened == -1)
        throw stampAndCopy(PosixError(), kFile, 129);
    // fd is set only after success, so a failed open leaves the object closed.
    fd = opened;
}

int32 BinaryFile::read(void* buffer, uint64 count)
{
    if (fd == -1)
        return -1;
    return win::_read(fd, buffer, NumericCast<uint32>(count));
}

int32 BinaryFile::write(const void* data, uint64 count)
{
    if (fd == -1)
        return -1;
    return win::_write(fd, data, NumericCast<uint32>(count));
}

int32 BinaryFile::seek(int32 offset, int32 origin)
{
    if (fd == -1)
        return -1;
    return win::_lseek(fd, offset, origin);
}

bool BinaryFile::isRegularFile() const noexcept
{
    win::_stat64 status{};
    return fd != -1 && win::_fstat64(fd, &status) == 0 && (status.st_mode & win::_S_IFMT) == win::_S_IFREG;
}

int64 BinaryFile::size() const noexcept
{
    win::_stat64 status{};
    return fd != -1 && win::_fstat64(fd, &status) == 0 ? status.st_size : -1;
}

bool BinaryFile::setSize(int64 newSize) noexcept
{
    return fd != -1 && win::_chsize_s(fd, newSize) == 0;
}

void BinaryFile::close()
{
    if (fd == -1)
        return;
    win::_close(fd);
    // Reset after closing, so a second close or the destructor does nothing.
    fd = -1;
}

} // namespace osdep
} // namespace qel
} // namespace vq
