#pragma once
// Files and folders: attributes, the C run time's folder creation, file
// descriptors and file search. Paths go through the path mapping
// (win/pathmap.h). `errno` carries the C run time's Windows numbers (ENOENT 2,
// EBADF 9, EACCES 13, EEXIST 17, EINVAL 22, EMFILE 24, ENAMETOOLONG 38,
// ENOTEMPTY 41), which agree with this system's for the ones the library reads.
#include "win/types.h"

#include <cstdint>
#include <functional>

namespace win {

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

// A symbolic link in the last component adds FILE_ATTRIBUTE_REPARSE_POINT to
// the attributes of what it names (a link that names nothing is missing).
// INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or
// ERROR_ACCESS_DENIED on failure.
WIN_API DWORD GetFileAttributesW(LPCWSTR path);

// 0, or -1 with errno EEXIST (something of that name exists) or ENOENT (a
// parent folder is missing or is a file, or the drive is not mapped).
WIN_API int _wmkdir(LPCWSTR path);

constexpr int _O_RDONLY = 0x0000;
constexpr int _O_WRONLY = 0x0001;
constexpr int _O_RDWR = 0x0002;
constexpr int _O_APPEND = 0x0008;
constexpr int _O_CREAT = 0x0100;
constexpr int _O_TRUNC = 0x0200;
constexpr int _O_EXCL = 0x0400;
constexpr int _O_TEXT = 0x4000; // accepted; no newline translation is done
constexpr int _O_BINARY = 0x8000;
constexpr int _S_IREAD = 0x0100;
constexpr int _S_IWRITE = 0x0080;

// The stand-in's own flag, as opening a reparse point itself does on Windows:
// a symbolic link in the last component is never followed, and the open fails
// with EACCES instead.
constexpr int _O_NOFOLLOW = 0x100000;

// Origins of _lseek are SEEK_SET, SEEK_CUR and SEEK_END (0, 1, 2).
// Descriptors of this C run time are its own: a descriptor it did not open
// gives EBADF. A folder cannot be opened (EACCES). An open never waits for a
// peer, as none does on Windows: a FIFO or device opens at once and shows as
// such in _fstat64.
WIN_API int _wopen(LPCWSTR path, int flags, int mode = 0);

// A count above INT_MAX gives -1 with EINVAL, as the C run time's does.
WIN_API int _read(int fd, void* buffer, unsigned count);
WIN_API int _write(int fd, const void* buffer, unsigned count);
// A position beyond LONG's range gives -1 with EINVAL.
WIN_API LONG _lseek(int fd, LONG offset, int origin);
WIN_API int _close(int fd);

constexpr unsigned _S_IFMT = 0xF000;
constexpr unsigned _S_IFDIR = 0x4000;
constexpr unsigned _S_IFCHR = 0x2000;
constexpr unsigned _S_IFIFO = 0x1000;
constexpr unsigned _S_IFREG = 0x8000;

// What _fstat64 reports of an open file: its kind (_S_IF*; 0 for any other
// kind) and its size.
struct _stat64 {
    unsigned st_mode;
    std::int64_t st_size;
};
// 0, or -1 with EBADF for a descriptor of no open file.
WIN_API int _fstat64(int fd, _stat64* status);
// Sets the size of the open file: 0, or the error number (also in errno):
// EBADF (also for a descriptor not open for writing), EINVAL for a negative
// size, ENOSPC or EFBIG (27) when the disk or a file size limit refuses it.
WIN_API int _chsize_s(int fd, std::int64_t size);

constexpr unsigned _A_NORMAL = 0x00;
constexpr unsigned _A_RDONLY = 0x01;
constexpr unsigned _A_SUBDIR = 0x10;
constexpr unsigned _A_ARCH = 0x20;

struct _wfinddata64i32_t {
    unsigned attrib;
    std::int64_t time_create;
    std::int64_t time_access;
    std::int64_t time_write;
    std::uint32_t size;
    WCHAR name[260];
};

// Windows wildcard rules: '*' and '?' ignore case; "*.*" and a pattern ending
// in ".*" also match names without an extension; "." and ".." are listed when
// the pattern matches them. Entries come "." and ".." first, then in
// case-insensitive order. No match or a missing folder: -1 with ENOENT.
WIN_API std::intptr_t _wfindfirst64i32(LPCWSTR pattern, _wfinddata64i32_t* data);
// -1 with ENOENT after the last entry, EINVAL for an unknown handle.
WIN_API int _wfindnext64i32(std::intptr_t handle, _wfinddata64i32_t* data);
WIN_API int _findclose(std::intptr_t handle);

// Test API.
WIN_API unsigned openFindHandles();
WIN_API unsigned openFileDescriptors();
// Calls of _read, _write and _lseek since the process started.
WIN_API unsigned fileIoCallCount();
WIN_API bool matchesWildcard(LPCWSTR pattern, LPCWSTR name);
// After `successfulWrites` more _write calls the next one fails with ENOSPC,
// once, as a full disk would; clearFileWriteFailure() cancels it.
WIN_API void failFileWriteAfter(unsigned successfulWrites);
WIN_API void clearFileWriteFailure();
// Runs at the start of every _wopen with its path, as another process acting
// just before the open would; an empty function removes it.
WIN_API void setOpenHook(std::function<void(LPCWSTR path)> hook);
// The next _wmkdir fails with the given errno (one of the C run time's), once.
WIN_API void failNextMakeDirectory(int error);
// The next `count` GetFileAttributesW calls report ERROR_FILE_NOT_FOUND, as if
// the entry were not there yet (another process makes it a moment later).
WIN_API void failNextFileAttributes(unsigned count);

} // namespace win
