/*
 * Tests the win file layer directly, beneath the library. It covers wildcard matching, directory
 * searches, folder creation, attributes, descriptor I/O and status, the rules for links and
 * exclusive creates, and injected failures. The fixture maps T: to a fresh temporary tree and
 * resets the mapping after each test. Results are checked through return values and errno and
 * against the real files in the tree. Counters of open searches and descriptors confirm that every
 * handle a test opens is closed again.
 */
#include "TempTree.h"
#include "win/files.h"
#include "win/pathmap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override { win::setDriveTable("T=" + tree.root()); }
    void TearDown() override { win::resetPathMapping(); }
    TempTree tree;
};

TEST_F(PlatformFiles, WildcardsFollowWindowsRules)
{
    // Patterns match regardless of case, even for non-ASCII letters. * matches . and .., but a*
    // does not; *.* matches names with no dot; *. matches only names with no dot. x.* matches x, ?
    // stands for exactly one character, and an empty pattern matches nothing.
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    } cases[] = {
        {u"*", u"anything", true},        {u"*", u".", true},
        {u"*", u"..", true},              {u"*.*", u"noext", true},
        {u"*.*", u"a.b", true},           {u"*.DLL", u"plugin.dll", true},
        {u"plug?n.dll", u"PLUGIN.DLL", true}, {u"plug?n.dll", u"plugn.dll", false},
        {u"a*", u".", false},             {u"a*", u"..", false},
        {u"*.xml", u"plugin.xml.bak", false}, {u"x.*", u"x", true},
        {u"*.", u"noext", true},          {u"*.", u"a.b", false},
        {u"ÄRGER*", u"ärger.txt", true},  {u"", u"a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)) + " ~ " +
                     std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        EXPECT_EQ(win::matchesWildcard(c.pattern, c.name), c.match);
    }
}

// Lists every name a search returns, in order. errno is cleared first so that firstErrno holds
// only what _wfindfirst64i32 set. A failed start returns an empty list. Otherwise the loop ends
// when _wfindnext64i32 fails, which must set ENOENT, and the handle is then closed.
std::vector<std::u16string> findAll(const std::u16string& pattern, int& firstErrno)
{
    std::vector<std::u16string> names;
    win::_wfinddata64i32_t data;
    errno = 0;
    std::intptr_t h = win::_wfindfirst64i32(pattern.c_str(), &data);
    firstErrno = errno;
    if (h == -1)
        return names;
    do
        names.emplace_back(data.name);
    while (win::_wfindnext64i32(h, &data) == 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(win::_findclose(h), 0);
    return names;
}

TEST_F(PlatformFiles, SearchListsDotEntriesFirstThenByNameIgnoringCase)
{
    tree.file("Dir/b.txt");
    tree.file("Dir/A.TXT");
    tree.folder("Dir/sub");
    const unsigned open = win::openFindHandles();
    int e = 0;
    // Dot entries come first, then names ignoring case, so A.TXT precedes b.txt and the folder sub
    // comes last.
    EXPECT_EQ(findAll(u"T:\\dir\\*", e), (std::vector<std::u16string>{u".", u"..", u"A.TXT", u"b.txt", u"sub"}));
    EXPECT_EQ(findAll(u"T:\\DIR\\*.txt", e), (std::vector<std::u16string>{u"A.TXT", u"b.txt"}));
    EXPECT_EQ(findAll(u"T:\\Dir\\a.txt", e), (std::vector<std::u16string>{u"A.TXT"}));
    // No match and a missing folder both fail the first call with ENOENT.
    EXPECT_TRUE(findAll(u"T:\\Dir\\*.xml", e).empty());
    EXPECT_EQ(e, ENOENT);
    EXPECT_TRUE(findAll(u"T:\\missing\\*", e).empty());
    EXPECT_EQ(e, ENOENT);
    EXPECT_EQ(win::openFindHandles(), open);

    win::_wfinddata64i32_t data;
    // A pattern without wildcards names one entry; here it is a folder, flagged as a subdirectory.
    const std::intptr_t h = win::_wfindfirst64i32(u"T:\\Dir\\sub", &data);
    ASSERT_NE(h, -1);
    EXPECT_EQ(data.attrib & win::_A_SUBDIR, win::_A_SUBDIR);
    win::_findclose(h);
    EXPECT_EQ(win::_findclose(h), -1) << "a closed search is unknown";
}

TEST_F(PlatformFiles, MakeDirectoryReportsWindowsErrnos)
{
    // After creating New, the name new is taken too, since names collide regardless of case.
    EXPECT_EQ(win::_wmkdir(u"T:\\New"), 0);
    EXPECT_TRUE(tree.isFolder("New"));
    struct Case {
        const char16_t* path;
        int error;
    } cases[] = {
        {u"T:\\new", EEXIST},            // exists, by another case
        {u"T:\\missing\\x", ENOENT},     // missing parent
        {u"Q:\\x", ENOENT},              // unmapped drive
    };
    tree.file("file.txt");
    // errno is cleared before each call so that a stale value cannot pass the check.
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(win::_wmkdir(c.path), -1);
        EXPECT_EQ(errno, c.error);
    }
    errno = 0;
    // Using a file as a parent folder gives ENOENT; making a folder where the file itself stands
    // gives EEXIST.
    EXPECT_EQ(win::_wmkdir(u"T:\\file.txt\\x"), -1);
    EXPECT_EQ(errno, ENOENT) << "a file where a folder should be";
    EXPECT_EQ(win::_wmkdir(u"T:\\file.txt"), -1);
    EXPECT_EQ(errno, EEXIST);
}

TEST_F(PlatformFiles, AttributesTellFoldersFilesAndWhatIsMissing)
{
    tree.file("f.txt");
    tree.folder("d");
    EXPECT_EQ(win::GetFileAttributesW(u"T:\\D") & win::FILE_ATTRIBUTE_DIRECTORY, win::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(win::GetFileAttributesW(u"T:\\F.TXT") & win::FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(win::GetFileAttributesW(u"T:\\none"), win::INVALID_FILE_ATTRIBUTES);
    // The drive root itself is a folder with no other attribute set.
    EXPECT_EQ(win::GetFileAttributesW(u"T:\\"), win::FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(PlatformFiles, DescriptorsReadWriteSeekAndRefuseWhatTheyDidNotOpen)
{
    const unsigned open = win::openFileDescriptors();
    int fd = win::_wopen(u"T:\\data.bin", win::_O_RDWR | win::_O_CREAT | win::_O_BINARY, win::_S_IREAD | win::_S_IWRITE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(win::_write(fd, "abcdef", 6), 6);
    // After seeking to offset 2 of 6 bytes, a read of 8 returns the 4 left, and the next read
    // returns 0 at the end.
    EXPECT_EQ(win::_lseek(fd, 2, SEEK_SET), 2);
    char buffer[8] = {};
    EXPECT_EQ(win::_read(fd, buffer, 8), 4);
    EXPECT_STREQ(buffer, "cdef");
    EXPECT_EQ(win::_read(fd, buffer, 8), 0);
    errno = 0;
    // A count of INT_MAX + 1 is refused with EINVAL, and 7 is refused as an origin for _lseek.
    EXPECT_EQ(win::_read(fd, buffer, static_cast<unsigned>(INT_MAX) + 1u), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(win::_lseek(fd, 0, 7), -1);
    EXPECT_EQ(win::openFileDescriptors(), open + 1);
    EXPECT_EQ(win::_close(fd), 0);
    EXPECT_EQ(win::openFileDescriptors(), open);

    // Once closed, the number is unknown: a write gives EBADF and a second close gives -1.
    errno = 0;
    EXPECT_EQ(win::_write(fd, "x", 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(win::_write(1, "x", 1), -1) << "standard output is not one of this run time's descriptors";
    EXPECT_EQ(win::_close(fd), -1);

    tree.folder("folder");
    errno = 0;
    // Opening a folder as a file is refused with EACCES.
    EXPECT_EQ(win::_wopen(u"T:\\folder", win::_O_RDONLY), -1);
    EXPECT_EQ(errno, EACCES);
    errno = 0;
    // Without _O_CREAT, a missing file gives ENOENT.
    EXPECT_EQ(win::_wopen(u"T:\\none.bin", win::_O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    // A name that differs only by case still opens data.bin, and _O_TRUNC empties it.
    fd = win::_wopen(u"T:\\DATA.BIN", win::_O_RDWR | win::_O_TRUNC);
    ASSERT_GE(fd, 0) << "an open that misses only by case finds the file";
    EXPECT_EQ(win::_lseek(fd, 0, SEEK_END), 0);
    win::_close(fd);
}

TEST_F(PlatformFiles, OpenNeverWaitsForAPeerAndFstatTellsWhatWasOpened)
{
    tree.file("plain.txt", "12345");
    // A FIFO with no writer; mode 0600 lets its owner read and write it.
    ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);
    const struct {
        const char16_t* path;
        unsigned type;
        std::int32_t size;
    } cases[] = {
        {u"T:\\plain.txt", win::_S_IFREG, 5},
        {u"T:\\pipe", win::_S_IFIFO, 0}, // no writer: would block a plain open forever
        {u"/dev/null", win::_S_IFCHR, 0},
    };
    for (const auto& c : cases) {
        // Each path opens without blocking, and _fstat64 reports the kind of file behind the
        // descriptor: regular file, FIFO or character device.
        const int fd = win::_wopen(c.path, win::_O_RDONLY | win::_O_BINARY);
        ASSERT_GE(fd, 0);
        win::_stat64 status{};
        EXPECT_EQ(win::_fstat64(fd, &status), 0);
        EXPECT_EQ(status.st_mode & win::_S_IFMT, c.type);
        // Only a regular file has a size worth checking.
        if (c.type == win::_S_IFREG) {
            EXPECT_EQ(status.st_size, c.size);
        }
        win::_close(fd);
    }
    win::_stat64 status{};
    errno = 0;
    // Descriptor 1 was never opened through this layer, so its status is refused.
    EXPECT_EQ(win::_fstat64(1, &status), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(PlatformFiles, NoFollowOpensRefuseLinksAndExclusiveCreateRefusesWhatExists)
{
    tree.file("target.txt", "precious");
    ASSERT_EQ(::symlink(tree.path("target.txt").c_str(), tree.path("link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("gone.txt").c_str(), tree.path("dangling.txt").c_str()), 0);
    struct Case {
        const char16_t* path;
        int flags;
        int error;
    } cases[] = {
        {u"T:\\link.txt", win::_O_RDWR | win::_O_NOFOLLOW, EACCES},
        {u"T:\\link.txt", win::_O_RDWR | win::_O_CREAT | win::_O_TRUNC | win::_O_NOFOLLOW, EACCES},
        {u"T:\\dangling.txt", win::_O_RDWR | win::_O_CREAT | win::_O_NOFOLLOW, EACCES},
        {u"T:\\dangling.txt", win::_O_RDWR | win::_O_CREAT | win::_O_EXCL, EEXIST},
        {u"T:\\target.txt", win::_O_RDWR | win::_O_CREAT | win::_O_EXCL, EEXIST},
    };
    // Every row fails with errno set. _O_NOFOLLOW refuses any link with EACCES, even a dangling
    // one combined with _O_CREAT. _O_EXCL refuses any existing name with EEXIST, a dangling link
    // included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        errno = 0;
        EXPECT_EQ(win::_wopen(c.path, c.flags, win::_S_IREAD | win::_S_IWRITE), -1);
        EXPECT_EQ(errno, c.error);
    }
    // None of the refused creates followed the dangling link to create its target.
    EXPECT_FALSE(tree.exists("gone.txt"));
    // _O_NOFOLLOW on a plain file opens it, and the refused _O_TRUNC left the target's content
    // alone.
    const int fd = win::_wopen(u"T:\\target.txt", win::_O_RDONLY | win::_O_NOFOLLOW);
    ASSERT_GE(fd, 0) << "a plain file opens as ever";
    win::_close(fd);
    std::ifstream in(tree.path("target.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
}

TEST_F(PlatformFiles, StatusAndSizeGoThroughTheDescriptor)
{
    const int fd = win::_wopen(u"T:\\a.bin", win::_O_RDWR | win::_O_CREAT, win::_S_IREAD | win::_S_IWRITE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(win::_write(fd, "abcdef", 6), 6);
    // The name now names a link to another file: the descriptor's file is still the one sized.
    tree.file("other.bin", "untouched");
    // a.bin's bytes now live at moved.bin, and a.bin is now a link to a nine-byte file.
    std::filesystem::rename(tree.path("a.bin"), tree.path("moved.bin"));
    ASSERT_EQ(::symlink(tree.path("other.bin").c_str(), tree.path("a.bin").c_str()), 0);
    win::_stat64 status{};
    // _fstat64 describes the descriptor's own file, still six bytes long, not whatever the name
    // now leads to.
    ASSERT_EQ(win::_fstat64(fd, &status), 0);
    EXPECT_EQ(status.st_mode & win::_S_IFMT, win::_S_IFREG);
    EXPECT_EQ(status.st_size, 6);
    // _chsize_s returns 0 or an errno value rather than -1. It shrinks moved.bin to 2 bytes while
    // other.bin keeps its 9.
    EXPECT_EQ(win::_chsize_s(fd, 2), 0);
    ASSERT_EQ(win::_fstat64(fd, &status), 0);
    EXPECT_EQ(status.st_size, 2);
    EXPECT_EQ(std::filesystem::file_size(tree.path("other.bin")), 9u);
    EXPECT_EQ(std::filesystem::file_size(tree.path("moved.bin")), 2u);
    errno = 0;
    // A negative size is refused with EINVAL, which is both returned and stored in errno.
    EXPECT_EQ(win::_chsize_s(fd, -1), EINVAL);
    EXPECT_EQ(errno, EINVAL);
    win::_close(fd);

    const int readOnly = win::_wopen(u"T:\\moved.bin", win::_O_RDONLY);
    ASSERT_GE(readOnly, 0);
    // A read-only descriptor cannot be resized, and a closed one is unknown to both _chsize_s and
    // _fstat64.
    EXPECT_EQ(win::_chsize_s(readOnly, 0), EBADF);
    win::_close(readOnly);
    EXPECT_EQ(win::_chsize_s(readOnly, 0), EBADF);
    EXPECT_EQ(win::_fstat64(readOnly, &status), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(PlatformFiles, InjectedFailuresHitOnlyTheCallTheyName)
{
    const int fd = win::_wopen(u"T:\\w.bin", win::_O_RDWR | win::_O_CREAT, win::_S_IREAD | win::_S_IWRITE);
    ASSERT_GE(fd, 0);
    // The write after the first one fails once with ENOSPC; the writes before and after it
    // succeed.
    win::failFileWriteAfter(1);
    EXPECT_EQ(win::_write(fd, "a", 1), 1);
    errno = 0;
    EXPECT_EQ(win::_write(fd, "b", 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(win::_write(fd, "c", 1), 1) << "once only";
    // Both reset calls are made, so no write failure remains armed for later tests.
    win::failFileWriteAfter(0);
    win::clearFileWriteFailure();
    EXPECT_EQ(win::_write(fd, "d", 1), 1);
    win::_close(fd);

    // The next _wmkdir fails with the given errno and creates nothing; the one after it succeeds.
    win::failNextMakeDirectory(EACCES);
    errno = 0;
    EXPECT_EQ(win::_wmkdir(u"T:\\denied"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(tree.exists("denied"));
    EXPECT_EQ(win::_wmkdir(u"T:\\denied"), 0) << "once only";
}

} // namespace
