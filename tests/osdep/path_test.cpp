/*
 * Tests the path text helpers of vq::qel::osdep::path, the folder creation functions and
 * FileFinder. The text tests are plain tables that need no file system. The FolderCreation
 * fixture, also used by FileFinding, maps T: to a temporary tree and network paths to its net
 * folder. Its TearDown undoes the mapping and clears any injected attribute failure, so none leaks
 * into the next test. Thrown errors are checked by type and by the source stamp each exception
 * carries.
 */
#include "TempTree.h"
#include "TestText.h"
#include "vq/qel/exception/AccessDenied.h"
#include "vq/qel/exception/Exceptions.h"
#include "vq/qel/osdep/FileFinder.h"
#include "vq/qel/osdep/path.h"

#include "win/files.h"
#include "win/memory.h"
#include "win/pathmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <cstring>
#include <unistd.h>

using vq::qel::WString;
namespace path = vq::qel::osdep::path;
namespace ex = vq::qel::exception;

namespace {

TEST(PathTexts, IsAbsoluteOverDriveNetworkRelativeAndSlashForms)
{
    // A path is absolute when it starts with a one- or two-letter drive followed by a separator,
    // with a double backslash, or with a forward slash. A lone leading backslash, a drive with no
    // separator, three letters or a digit does not make it absolute.
    struct Case {
        const char16_t* path;
        bool absolute;
    } cases[] = {
        {u"C:\\x", true},  {u"AB:\\x", true}, {u"\\\\srv\\x", true}, {u"c:/x", true},
        {u"/usr/lib", true}, {u"/", true},    {u"\\x", false},       {u"C:x", false},
        {u"C:", false},    {u"", false},      {u"x\\y", false},      {u"ABC:\\x", false},
        {u"1:\\x", false}, {u"\\\\", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.path));
        EXPECT_EQ(path::isAbsolute(c.path), c.absolute);
    }
    // A null pointer is answered with false.
    EXPECT_FALSE(path::isAbsolute(nullptr));
}

TEST(PathTexts, FileNameParentAndJoinTables)
{
    struct Split {
        const char16_t* path;
        const char16_t* fileName;
        const char16_t* parent;
    } splits[] = {
        {u"C:", u"", u"C:"},
        {u"AB:", u"", u"AB:"},
        {u"C:\\dir\\file.txt", u"file.txt", u"C:\\dir"},
        {u"file.txt", u"file.txt", u""},
        {u"C:\\dir\\", u"", u"C:\\dir"},
        {u"C:\\a\\b", u"b", u"C:\\a"},
        {u"C:\\a", u"a", u"C:\\"},
        {u"C:\\", u"", u"C:\\"},
        {u"AB:\\x", u"x", u"AB:\\"},
        {u"\\\\server\\share", u"share", u"\\\\server"},
        {u"\\\\server", u"server", u"\\\\"},
        {u"a\\\\b", u"b", u"a"},
        {u"a\\", u"", u"a"},
        {u"", u"", u""},
        {u"/usr/lib/x.so", u"x.so", u"/usr/lib"},
        {u"/usr", u"usr", u"/"},
        {u"/", u"", u"/"},
        {u"C:\\a/b", u"b", u"C:\\a"},
    };
    for (const Split& s : splits) {
        SCOPED_TRACE(utf8(s.path));
        EXPECT_EQ(u16(path::fileName(WString(s.path))), s.fileName);
        EXPECT_EQ(u16(path::parent(WString(s.path))), s.parent);
    }

    // An absolute right side replaces the left. Otherwise a backslash is added unless the left
    // already ends in a separator. So an empty right side leaves a trailing backslash, and a right
    // side starting with a single backslash, which is not absolute, ends up after a doubled one.
    struct Join {
        const char16_t* a;
        const char16_t* b;
        const char16_t* joined;
    } joins[] = {
        {u"C:\\a", u"b", u"C:\\a\\b"},
        {u"C:\\a\\", u"b", u"C:\\a\\b"},
        {u"C:\\a", u"D:\\b", u"D:\\b"},
        {u"", u"b", u"b"},
        {u"C:\\a", u"", u"C:\\a\\"},
        {u"C:\\a", u"\\\\srv\\s", u"\\\\srv\\s"},
        {u"C:\\a", u"\\b", u"C:\\a\\\\b"},
        {u"/opt/app", u"b", u"/opt/app\\b"},
        {u"/opt/app/", u"b", u"/opt/app/b"},
        {u"C:\\a", u"/etc", u"/etc"},
    };
    for (const Join& j : joins) {
        SCOPED_TRACE(utf8(j.a) + " + " + utf8(j.b));
        EXPECT_EQ(u16(path::join(WString(j.a), WString(j.b))), j.joined);
    }
}

class FolderCreation : public ::testing::Test {
protected:
    void SetUp() override
    {
        win::setDriveTable("T=" + tree.root());
        win::setUncRoot(tree.path("net"));
    }
    void TearDown() override
    {
        win::resetPathMapping();
        win::failNextFileAttributes(0);
    }
    TempTree tree;
};

// Runs f and expects it to throw E stamped with the given source line and the path module's file.
// Throwing nothing is a failure; an exception of another type passes through to gtest.
template <class E, class F>
void expectThrowAt(F f, int line)
{
    try {
        f();
        ADD_FAILURE() << "nothing thrown, expected line " << line;
    } catch (const E& e) {
        EXPECT_EQ(e.sourceLine, line);
        ASSERT_NE(e.sourceFile, nullptr);
        EXPECT_STREQ(e.sourceFile, "vq\\qel\\osdep\\path");
    }
}

TEST_F(FolderCreation, MakeDirectoryErrorsCarryTheirStamps)
{
    EXPECT_EQ(path::makeDirectory(u"T:\\one"), 0);
    EXPECT_TRUE(tree.isFolder("one"));
    // Folder names match regardless of case, so ONE collides with one.
    expectThrowAt<ex::ObjectAlreadyExists>([] { path::makeDirectory(u"T:\\ONE"); }, 410);
    // A missing parent is reported as AccessDenied, not as a missing path.
    expectThrowAt<ex::AccessDenied>([] { path::makeDirectory(u"T:\\missing\\x"); }, 412);
    try {
        path::makeDirectory(u"T:\\missing\\x");
    } catch (const ex::AccessDenied& e) {
        EXPECT_STREQ(e.what(), "Access denied: T:\\missing\\x");
    }
    // Any other failure of the run time, as when the folder may not be written
    // (told to the stand-in: permissions do not stop root).
    for (const int error : {EACCES, 28 /* ENOSPC */, 38 /* ENAMETOOLONG */}) {
        SCOPED_TRACE(error);
        // Each injected run time error is reported as AccessDenied with its own stamp, and no
        // folder is left behind.
        win::failNextMakeDirectory(error);
        expectThrowAt<ex::AccessDenied>([] { path::makeDirectory(u"T:\\locked"); }, 419);
        EXPECT_FALSE(tree.exists("locked"));
    }
}

TEST_F(FolderCreation, CreateDirectoriesRefusesBadPathsWithTheirStamps)
{
    // A null path, a relative path, a network path with no share and a part ending in a full stop
    // are each refused with InvalidArgument.
    expectThrowAt<ex::InvalidArgument>([] { path::createDirectories(nullptr); }, 532);
    expectThrowAt<ex::InvalidArgument>([] { path::createDirectories(u"rel\\dir\\"); }, 529);
    expectThrowAt<ex::InvalidArgument>([] { path::createDirectories(u"\\\\server"); }, 571);
    expectThrowAt<ex::InvalidArgument>([] { path::createDirectories(u"\\\\"); }, 571);
    expectThrowAt<ex::InvalidArgument>([] { path::createDirectories(u"T:\\a.\\b\\"); }, 605);
    // The checks run before any folder is made: a. would come first in T:\a.\b\, yet neither it
    // nor a exists afterwards.
    EXPECT_FALSE(tree.exists("a."));
    EXPECT_FALSE(tree.exists("a"));
}

TEST_F(FolderCreation, CreateDirectoriesMakesEveryMissingFolderButTheLastComponent)
{
    // Only parts followed by a separator are created, so the final file.txt is taken as a file
    // name and left alone.
    path::createDirectories(u"T:\\x\\y\\");
    EXPECT_TRUE(tree.isFolder("x/y"));
    path::createDirectories(u"T:\\X\\y\\z\\file.txt");
    EXPECT_TRUE(tree.isFolder("x/y/z"));
    EXPECT_FALSE(tree.exists("x/y/z/file.txt"));
    EXPECT_FALSE(tree.exists("X")) << "an existing folder matched by case is used";

    const std::string slash = tree.path("p/q/r.log");
    // A host path with forward slashes, not under a drive letter, works as well.
    path::createDirectories(widen(slash).c_str());
    EXPECT_TRUE(tree.isFolder("p/q"));

    // \\server\share maps to net/server/share in the tree, which must exist first; only a below it
    // is created.
    tree.folder("net/server/share");
    path::createDirectories(u"\\\\server\\share\\a\\");
    EXPECT_TRUE(tree.isFolder("net/server/share/a"));
}

TEST_F(FolderCreation, CreateDirectoriesGoesOnOverAFolderMadeMeanwhileButNotOverAFile)
{
    tree.folder("race");
    win::failNextFileAttributes(1); // "race" looks missing, then exists when made
    // Because race looks missing, making it fails as already existing. createDirectories carries
    // on, because what exists is a folder.
    path::createDirectories(u"T:\\race\\inner\\");
    EXPECT_TRUE(tree.isFolder("race/inner"));

    tree.file("blocker", "data");
    try {
        // A file where a folder should be stops creation with the same ObjectAlreadyExists stamp
        // that makeDirectory uses.
        path::createDirectories(u"T:\\blocker\\inner\\");
        ADD_FAILURE() << "a file in the way must stop it";
    } catch (const ex::ObjectAlreadyExists& e) {
        EXPECT_EQ(e.sourceLine, 410);
    }
}

// Same mapping and cleanup as FolderCreation.
class FileFinding : public FolderCreation {};

// Copies each found path, in the order find returned them, into a vector that gtest can compare
// and print.
std::vector<std::u16string> sorted(const vq::qel::DLLVector<WString>& found)
{
    std::vector<std::u16string> out;
    for (const WString* p = found.begin(); p != found.end(); ++p)
        out.push_back(u16(*p));
    return out;
}

TEST_F(FileFinding, FindsFullPathsIgnoringCaseWithDotEntriesOnlyForWildcards)
{
    tree.file("Plugins/Alpha/plugin.xml");
    tree.file("Plugins/beta.DLL");
    tree.file("Plugins/gamma.dll");
    tree.file("Plugins/readme.txt");
    const unsigned open = win::openFindHandles();
    vq::qel::osdep::FileFinder finder;
    EXPECT_EQ(sorted(finder.find(WString(u"T:\\plugins\\*.dll"))),
              (std::vector<std::u16string>{u"T:\\plugins\\beta.DLL", u"T:\\plugins\\gamma.dll"}));
    // Only the bare * wildcard yields . and .., and they come first.
    EXPECT_EQ(sorted(finder.find(WString(u"T:\\Plugins\\*"))),
              (std::vector<std::u16string>{u"T:\\Plugins\\.", u"T:\\Plugins\\..", u"T:\\Plugins\\Alpha",
                                           u"T:\\Plugins\\beta.DLL", u"T:\\Plugins\\gamma.dll",
                                           u"T:\\Plugins\\readme.txt"}));
    EXPECT_EQ(sorted(finder.find(WString(u"T:\\PLUGINS\\alpha\\PLUGIN.XML"))),
              (std::vector<std::u16string>{u"T:\\PLUGINS\\alpha\\plugin.xml"}));
    // A missing folder or no match gives an empty list rather than an error.
    EXPECT_TRUE(sorted(finder.find(WString(u"T:\\missing\\*"))).empty());
    EXPECT_TRUE(sorted(finder.find(WString(u"T:\\Plugins\\*.xyz"))).empty());
    // A host path using / as separator keeps it in the results.
    const std::string native = tree.path("Plugins") + "/g*";
    EXPECT_EQ(sorted(finder.find(WString(widen(native).c_str()))),
              (std::vector<std::u16string>{widen(tree.path("Plugins") + "/gamma.dll")}));
    // Every search opened by find has been closed again.
    EXPECT_EQ(win::openFindHandles(), open);
}

TEST_F(FileFinding, ASearchLeftOpenByAFailureIsClosedByTheNextFindOrTheDestructor)
{
    for (const char* name : {"a.dll", "b.dll", "c.dll"})
        tree.file(std::string("Plugins/") + name);
    const unsigned open = win::openFindHandles();
    bool leftOpen = false;
    // Memory fails at each request in turn until a search gets through whole.
    for (unsigned nth = 1; nth < 50; ++nth) {
        SCOPED_TRACE(nth);
        vq::qel::osdep::FileFinder finder;
        // The failure is cleared right after the find, so nothing else in the round is hit. A find
        // that does not throw ends the loop.
        win::taskMemFailFrom(nth);
        bool threw = false;
        try {
            finder.find(WString(u"T:\\Plugins\\*.dll"));
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        win::taskMemClearFailure();
        if (!threw)
            break;
        // One search more than before means the failure struck while a search was open. On odd
        // rounds the next find must close it; on even rounds the finder's destructor at the end of
        // the round must.
        if (win::openFindHandles() == open + 1) {
            leftOpen = true;
            if (nth % 2) {
                EXPECT_EQ(finder.find(WString(u"T:\\Plugins\\a.*")).size(), 1u);
                EXPECT_EQ(win::openFindHandles(), open) << "the next find closes the old search";
            }
        }
    } // the destructor closes what is left
    EXPECT_TRUE(leftOpen) << "some failure came while a search was open";
    // Whichever way each was closed, no search is left open.
    EXPECT_EQ(win::openFindHandles(), open);
}

} // namespace
