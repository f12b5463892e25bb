/*
 * Emulates the C run time's low-level file functions, file attributes and wildcard directory
 * search on a POSIX system. Windows paths become native ones through toNativePath and
 * toNativePathNoCase, and errno values pass through windowsErrno before they are returned. _wopen
 * records each descriptor in a mutex-guarded set, and _read, _write, _fstat64, _chsize_s, _lseek
 * and _close refuse any descriptor not in it. Find handles are addresses of heap FindState
 * objects, registered in a second set, each holding the sorted matching names. Atomic counters and
 * an open hook let test code count I/O calls and plan failures of attributes, writes and directory
 * creation.
 */
#include "win/files.h"

#include "text_internal.h"
#include "win/error.h"
#include "win/pathmap.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {
namespace {

// The C run time's Windows errno numbers where they differ from this system's.
int windowsErrno(int e)
{
    // EISDIR is reported as EACCES and ELOOP as ENOENT; codes up to 42 not listed pass unchanged
    // and any higher one becomes EINVAL.
    switch (e) {
    case ENAMETOOLONG:
        return 38;
    case ENOTEMPTY:
        return 41;
    case EISDIR:
        return EACCES;
    case EILSEQ:
        return 42;
    case ELOOP:
        return ENOENT;
    default:
        return e <= 42 ? e : EINVAL;
    }
}

// Kept alive until the process ends: files may be closed from exit-time cleanups.
std::mutex& fdMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

std::set<int>& openFds()
{
    // Same lifetime as fdMutex, and read or changed only while holding it.
    static std::set<int>* fds = new std::set<int>;
    return *fds;
}

// Counts _read, _write and _lseek calls, whether they succeed or not.
std::atomic<unsigned> g_ioCalls{0};
// Number of GetFileAttributesW calls still to fail with ERROR_FILE_NOT_FOUND.
std::atomic<unsigned> g_attributeFailures{0};
// Writes still to succeed before one fails; -1: no failure planned.
std::atomic<long long> g_writesBeforeFailure{-1};
// errno value the next _wmkdir fails with; 0 means none is planned.
std::atomic<int> g_makeDirectoryError{0};

std::function<void(LPCWSTR)>& openHook()
{
    // Empty until setOpenHook; _wopen calls it with each path before opening.
    static auto* hook = new std::function<void(LPCWSTR)>;
    return *hook;
}

bool knownFd(int fd)
{
    std::lock_guard<std::mutex> lock(fdMutex());
    return openFds().count(fd) != 0;
}

// Sets errno and returns -1, the run time's failure value.
int failWith(int e)
{
    errno = e;
    return -1;
}

// Wildcards on case-folded UTF-16.
bool glob(const std::u16string& p, const std::u16string& s)
{
    // Greedy match with one backtrack point: star is the last '*' seen and mark the name position
    // it was last extended to. For "*b" on "abb" the star first takes "a", 'b' matches at 1, the
    // name is not done, so the star takes "ab" and 'b' matches at 2, ending with pi at the
    // pattern's end.
    std::size_t pi = 0, si = 0, star = std::u16string::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == u'?' || p[pi] == s[si])) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == u'*') {
            star = pi++;
            mark = si;
        } else if (star != std::u16string::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "a*" matches "a".
    while (pi < p.size() && p[pi] == u'*')
        ++pi;
    return pi == p.size();
}

bool wildcardMatch(const std::u16string& pattern, const std::u16string& name)
{
    // Both sides are folded, so matching ignores case.
    const std::u16string p = detail::foldCase(pattern);
    const std::u16string n = detail::foldCase(name);
    if (glob(p, n))
        return true;
    // "x.*" also matches "x" (so "*.*" matches every name).
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, u".*") == 0 && n.find(u'.') == std::u16string::npos)
        return glob(p.substr(0, p.size() - 2), n);
    // "x." matches "x" when the name has no extension.
    if (!p.empty() && p.back() == u'.' && p.find_first_not_of(u'.') != std::u16string::npos &&
        n.find(u'.') == std::u16string::npos) {
        // Every trailing dot is dropped, so "readme.." matches "readme"; a pattern of dots alone
        // was excluded by the check above.
        std::u16string trimmed = p;
        while (!trimmed.empty() && trimmed.back() == u'.')
            trimmed.pop_back();
        return glob(trimmed, n);
    }
    return false;
}

// Owns one search: the folder's native path, its open directory stream and the sorted names; next
// indexes the name _wfindnext64i32 reports next.
struct FindState {
    FindState() = default;
    // Not copyable: two copies would both close the same stream.
    FindState(const FindState&) = delete;
    FindState& operator=(const FindState&) = delete;
    ~FindState()
    {
        if (dir)
            ::closedir(dir);
    }
    std::string folder; // native, ends with '/'
    // Kept open for the search: each entry is looked up beside its folder,
    // not by its whole path again.
    DIR* dir = nullptr;
    std::vector<std::string> names;
    std::size_t next = 0;
};

std::mutex& findMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

// Each live find handle is the address of one of these; a handle absent from the set is refused
// before it is used.
std::set<FindState*>& findStates()
{
    static std::set<FindState*>* states = new std::set<FindState*>;
    return *states;
}

void fill(const FindState& state, const std::string& name, _wfinddata64i32_t* data)
{
    // Zeroed first, so a name that can no longer be stat'ed is reported with attributes, times and
    // size all zero.
    std::memset(data, 0, sizeof *data);
    struct stat st;
    const int found = state.dir ? ::fstatat(::dirfd(state.dir), name.c_str(), &st, 0)
                                : ::stat((state.folder + name).c_str(), &st);
    if (found == 0) {
        // Only the directory, archive and read-only bits are produced; read-only means the owner
        // has no write permission.
        data->attrib = S_ISDIR(st.st_mode) ? _A_SUBDIR : _A_ARCH;
        if (!(st.st_mode & S_IWUSR))
            data->attrib |= _A_RDONLY;
        data->time_create = st.st_ctime;
        data->time_access = st.st_atime;
        data->time_write = st.st_mtime;
        // Cut to 32 bits, so sizes of 4 GiB or more wrap.
        data->size = static_cast<std::uint32_t>(st.st_size);
    }
    const std::u16string wide = detail::utf8ToUtf16(name);
    // Names longer than 259 UTF-16 units are cut to 259 before the terminating zero.
    const std::size_t n = std::min<std::size_t>(wide.size(), 259);
    std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(n), data->name);
    data->name[n] = 0;
}

} // namespace

DWORD GetFileAttributesW(LPCWSTR path)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    // Takes one planned failure if any remain; the compare-exchange loop lets concurrent callers
    // each take a separate one without the count going below zero.
    for (unsigned n = g_attributeFailures.load(); n > 0;) {
        if (g_attributeFailures.compare_exchange_weak(n, n - 1)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_FILE_ATTRIBUTES;
        }
    }
    const std::string native = toNativePath(path);
    struct stat st;
    if (native.empty() || ::stat(native.c_str(), &st) != 0) {
        // An empty result from toNativePath is treated as ENOTDIR, so it ends as
        // ERROR_PATH_NOT_FOUND.
        const int e = native.empty() ? ENOTDIR : errno;
        if (e == EACCES) {
            SetLastError(ERROR_ACCESS_DENIED);
        } else if (e == ENOENT) {
            // A missing parent is a missing path; a missing last component a missing file.
            std::string parent = native;
            while (!parent.empty() && parent.back() == '/')
                parent.pop_back();
            // E.g. "/tmp/a/b" checks "/tmp/a/": a directory there gives ERROR_FILE_NOT_FOUND,
            // anything else ERROR_PATH_NOT_FOUND; a bare "b" checks ".".
            const std::size_t slash = parent.rfind('/');
            parent = slash == std::string::npos ? "." : parent.substr(0, slash + 1);
            struct stat pst;
            SetLastError(::stat(parent.c_str(), &pst) == 0 && S_ISDIR(pst.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                                  : ERROR_PATH_NOT_FOUND);
        } else {
            SetLastError(ERROR_PATH_NOT_FOUND);
        }
        return INVALID_FILE_ATTRIBUTES;
    }
    // stat follows links, so the directory and read-only bits describe the target.
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    // lstat gets the path without trailing slashes, since a trailing slash would make it follow
    // the link; a lone "/" is kept.
    std::string last = native;
    while (last.size() > 1 && last.back() == '/')
        last.pop_back();
    struct stat link;
    if (::lstat(last.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes;
}

int _wmkdir(LPCWSTR path)
{
    if (!path)
        return failWith(EINVAL);
    // A planned error is used once: exchange reads and clears it in one step.
    if (const int injected = g_makeDirectoryError.exchange(0))
        return failWith(injected);
    const std::string native = toNativePath(path);
    if (native.empty())
        return failWith(ENOENT);
    // 0777 is still narrowed by the process umask.
    if (::mkdir(native.c_str(), 0777) == 0)
        return 0;
    const int e = errno;
    // ENOTDIR, where part of the path is not a folder, is reported as ENOENT.
    return failWith(e == ENOTDIR ? ENOENT : windowsErrno(e));
}

int _wopen(LPCWSTR path, int flags, int mode)
{
    if (!path)
        return failWith(EINVAL);
    // A copy of the hook runs with the caller's path before any flag is checked.
    if (const auto hook = openHook())
        hook(path);
    int native = 0;
    // Any combination of the two low bits other than the three access modes is rejected with
    // EINVAL.
    switch (flags & 3) {
    case _O_RDONLY:
        native = O_RDONLY;
        break;
    case _O_WRONLY:
        native = O_WRONLY;
        break;
    case _O_RDWR:
        native = O_RDWR;
        break;
    default:
        return failWith(EINVAL);
    }
    if (flags & _O_APPEND)
        native |= O_APPEND;
    if (flags & _O_CREAT)
        native |= O_CREAT;
    if (flags & _O_TRUNC)
        native |= O_TRUNC;
    if (flags & _O_EXCL)
        native |= O_EXCL;
    if (flags & _O_NOFOLLOW)
        native |= O_NOFOLLOW;
    // O_CLOEXEC keeps the descriptor out of programs started with exec.
    native |= O_CLOEXEC;
    // Only _S_IWRITE matters: without it a created file is read-only for everyone, before umask.
    const mode_t permissions = (mode & _S_IWRITE) ? 0666 : 0444;
    // No waiting for a FIFO's writer, no controlling terminal; later reads and
    // writes block as usual.
    const int openFlags = native | O_NONBLOCK | O_NOCTTY;
    int fd = -1;
    // Preset so that, when the first attempt is skipped or its path is empty, the looked-up
    // attempt below still runs.
    errno = ENOENT;
    // A name as given is tried first; its case is looked up only when it is not
    // found. A file to be made is always looked up first, so that it is never
    // made beside one whose name differs in case only.
    if (!(flags & _O_CREAT)) {
        const std::string asGiven = toNativePathNoCase(detail::utf16ToUtf8(path));
        if (!asGiven.empty())
            fd = ::open(asGiven.c_str(), openFlags, permissions);
    }
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        const std::string file = toNativePath(path);
        if (file.empty())
            return failWith(ENOENT);
        fd = ::open(file.c_str(), openFlags, permissions);
    }
    if (fd < 0) {
        const int e = errno;
        // A symbolic link refused under _O_NOFOLLOW is reported as EACCES.
        return failWith((flags & _O_NOFOLLOW) && e == ELOOP ? EACCES : windowsErrno(e));
    }
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    // Directories open on POSIX, so they are refused here with EACCES after the descriptor is
    // closed.
    if (known && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failWith(EACCES);
    }
    // A regular file reads and writes alike either way; anything else blocks again.
    if (!known || !S_ISREG(st.st_mode)) {
        // Clears O_NONBLOCK again for FIFOs, devices and files whose type fstat could not give; a
        // failed F_GETFL leaves it set.
        const int status = ::fcntl(fd, F_GETFL);
        if (status != -1)
            ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    // Registered only after every check, so a refused open never enters the set.
    std::lock_guard<std::mutex> lock(fdMutex());
    openFds().insert(fd);
    return fd;
}

int _read(int fd, void* buffer, unsigned count)
{
    ++g_ioCalls;
    if (!knownFd(fd))
        return failWith(EBADF);
    // A count above INT_MAX is refused because the result is an int; a null buffer is allowed only
    // with a count of zero.
    if (count > static_cast<unsigned>(INT_MAX) || (!buffer && count))
        return failWith(EINVAL);
    const ssize_t n = ::read(fd, buffer, count);
    return n < 0 ? failWith(windowsErrno(errno)) : static_cast<int>(n);
}

int _write(int fd, const void* buffer, unsigned count)
{
    ++g_ioCalls;
    if (!knownFd(fd))
        return failWith(EBADF);
    if (count > static_cast<unsigned>(INT_MAX) || (!buffer && count))
        return failWith(EINVAL);
    // Takes one from the planned budget: after failFileWriteAfter(2) two writes go through, the
    // third fails with ENOSPC without writing, the count drops to -1 and later writes succeed
    // again.
    for (long long left = g_writesBeforeFailure.load(); left >= 0;) {
        if (g_writesBeforeFailure.compare_exchange_weak(left, left - 1)) {
            if (left == 0)
                return failWith(ENOSPC);
            break;
        }
    }
    const ssize_t n = ::write(fd, buffer, count);
    return n < 0 ? failWith(windowsErrno(errno)) : static_cast<int>(n);
}

int _fstat64(int fd, _stat64* status)
{
    if (!knownFd(fd))
        return failWith(EBADF);
    if (!status)
        return failWith(EINVAL);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return failWith(windowsErrno(errno));
    // Only st_mode and st_size are written; file types other than the four listed get a mode of 0.
    status->st_mode = S_ISREG(st.st_mode) ? _S_IFREG
                      : S_ISDIR(st.st_mode) ? _S_IFDIR
                      : S_ISCHR(st.st_mode) ? _S_IFCHR
                      : S_ISFIFO(st.st_mode) ? _S_IFIFO
                                             : 0u;
    status->st_size = st.st_size;
    return 0;
}

int _chsize_s(int fd, std::int64_t size)
{
    // Unlike the other functions, it returns the errno value itself, and 0 on success.
    if (!knownFd(fd))
        return errno = EBADF;
    if (size < 0)
        return errno = EINVAL;
    // ftruncate both shrinks and extends; extended bytes read as zeros.
    if (::ftruncate(fd, size) == 0)
        return 0;
    const int e = errno;
    return errno = (e == EINVAL ? EBADF : windowsErrno(e)); // EINVAL: not open for writing
}

LONG _lseek(int fd, LONG offset, int origin)
{
    ++g_ioCalls;
    if (!knownFd(fd))
        return failWith(EBADF);
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)
        return failWith(EINVAL);
    // The old position is kept so it can be restored when the new one does not fit a 32-bit LONG;
    // e.g. SEEK_END on a 3 GiB file restores it and returns EINVAL.
    const off_t current = ::lseek(fd, 0, SEEK_CUR);
    const off_t position = ::lseek(fd, offset, origin);
    if (position < 0)
        return failWith(windowsErrno(errno));
    if (position > INT32_MAX) {
        ::lseek(fd, current, SEEK_SET); // the 32-bit form cannot say where it is
        return failWith(EINVAL);
    }
    return static_cast<LONG>(position);
}

int _close(int fd)
{
    {
        std::lock_guard<std::mutex> lock(fdMutex());
        // Removed under the lock before closing, so a second _close of the same number fails with
        // EBADF even if ::close failed.
        if (!openFds().erase(fd))
            return failWith(EBADF);
    }
    return ::close(fd) == 0 ? 0 : failWith(windowsErrno(errno));
}

std::intptr_t _wfindfirst64i32(LPCWSTR pattern, _wfinddata64i32_t* data)
{
    if (!pattern || !data)
        return failWith(EINVAL);
    const std::u16string text(pattern);
    // Splits after the last backslash, slash or colon: "dir\*.txt" gives folder "dir\" and pattern
    // "*.txt"; with no separator the current folder is searched.
    const std::size_t cut = text.find_last_of(u"\\/:");
    const std::u16string folderPart = cut == std::u16string::npos ? std::u16string() : text.substr(0, cut + 1);
    const std::u16string namePattern = cut == std::u16string::npos ? text : text.substr(cut + 1);
    // A pattern ending in a separator names no entries.
    if (namePattern.empty())
        return failWith(ENOENT);
    // The folder as named is tried first; its case is looked up only when it is not found.
    const std::string utf8Folder = detail::utf16ToUtf8(folderPart.c_str());
    std::string folder = folderPart.empty() ? std::string(".") : toNativePathNoCase(utf8Folder);
    if (folder.empty())
        return failWith(ENOENT);
    if (folder.back() != '/')
        folder += '/';
    DIR* dir = ::opendir(folder.c_str());
    if (!dir && !folderPart.empty() && (errno == ENOENT || errno == ENOTDIR)) {
        folder = toNativePath(utf8Folder);
        if (folder.empty())
            return failWith(ENOENT);
        if (folder.back() != '/')
            folder += '/';
        dir = ::opendir(folder.c_str());
    }
    // Any failure to open the folder, permission included, is reported as ENOENT.
    if (!dir)
        return failWith(ENOENT);
    auto state = std::make_unique<FindState>();
    state->dir = dir;
    std::vector<std::string> names;
    bool dot = false, dotdot = false;
    // All entries are read now, so entries added later are not listed, though fill stats each name
    // only when it is reported.
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        dot = dot || name == ".";
        dotdot = dotdot || name == "..";
        names.push_back(name);
    }
    // "." and ".." are always offered, even when readdir did not list them.
    if (!dot)
        names.push_back(".");
    if (!dotdot)
        names.push_back("..");
    state->folder = folder;
    for (const std::string& name : names)
        if (wildcardMatch(namePattern, detail::utf8ToUtf16(name)))
            state->names.push_back(name);
    // On this early return the unique_ptr deletes the state, and its destructor closes the
    // directory.
    if (state->names.empty())
        return failWith(ENOENT);
    // Each name is folded once, not at every comparison: a folder of plug-ins
    // holds hundreds of entries.
    struct Keyed {
        int rank;
        std::u16string folded;
        std::string name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(state->names.size());
    for (std::string& name : state->names) {
        // "." sorts first and ".." second, then names by folded case with the raw bytes as
        // tie-break, so "B", "a", "A" come out as "A", "a", "B".
        const int rank = name == "." ? 0 : name == ".." ? 1 : 2;
        keyed.push_back({rank, detail::foldCaseUtf8(name), std::move(name)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        state->names[i] = std::move(keyed[i].name);
    // The first match is returned with the handle; next then points at the second.
    fill(*state, state->names[0], data);
    state->next = 1;
    std::lock_guard<std::mutex> lock(findMutex());
    // Ownership passes to the set; only _findclose deletes it.
    FindState* raw = state.release();
    findStates().insert(raw);
    return reinterpret_cast<std::intptr_t>(raw);
}

int _wfindnext64i32(std::intptr_t handle, _wfinddata64i32_t* data)
{
    std::lock_guard<std::mutex> lock(findMutex());
    auto* state = reinterpret_cast<FindState*>(handle);
    // Membership check and use run under one lock, so _findclose cannot delete the state in
    // between.
    if (!findStates().count(state) || !data)
        return failWith(EINVAL);
    // ENOENT marks the end of the list; the handle stays registered until _findclose.
    if (state->next >= state->names.size())
        return failWith(ENOENT);
    fill(*state, state->names[state->next++], data);
    return 0;
}

int _findclose(std::intptr_t handle)
{
    std::lock_guard<std::mutex> lock(findMutex());
    auto* state = reinterpret_cast<FindState*>(handle);
    if (!findStates().erase(state))
        return failWith(EINVAL);
    // The destructor closes the directory stream.
    delete state;
    return 0;
}

unsigned openFindHandles()
{
    std::lock_guard<std::mutex> lock(findMutex());
    return static_cast<unsigned>(findStates().size());
}

unsigned openFileDescriptors()
{
    std::lock_guard<std::mutex> lock(fdMutex());
    return static_cast<unsigned>(openFds().size());
}

// Replaces, not adds to, any count still pending.
void failNextFileAttributes(unsigned count) { g_attributeFailures = count; }

// successfulWrites is the number of writes still to succeed; 0 fails the next one.
void failFileWriteAfter(unsigned successfulWrites) { g_writesBeforeFailure = successfulWrites; }

void clearFileWriteFailure() { g_writesBeforeFailure = -1; }

void failNextMakeDirectory(int error) { g_makeDirectoryError = error; }

// An empty function clears the hook.
void setOpenHook(std::function<void(LPCWSTR path)> hook) { openHook() = std::move(hook); }

unsigned fileIoCallCount() { return g_ioCalls.load(); }

bool matchesWildcard(LPCWSTR pattern, LPCWSTR name)
{
    // A null pattern or name counts as empty; an empty pattern matches only an empty name.
    return wildcardMatch(pattern ? pattern : u"", name ? name : u"");
}

} // namespace win
