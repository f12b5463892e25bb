/*
 * Tests BinaryFile and SharedLibrary as they run on the win layer, which maps Windows-style drive
 * paths onto host folders. Each fixture maps a drive letter in SetUp and undoes the mapping in
 * TearDown: T: goes to a fresh temporary tree and L: to the folder of built test libraries. Tests
 * therefore name files as T:\… or L:\… and then inspect the real files through TempTree. Errors
 * are checked by exception type, codes and the source stamps the exceptions carry. Resource use is
 * checked through the layer's counters of I/O calls, descriptors and modules.
 */
#include "TempTree.h"
#include "TestText.h"
#include "vq/qel/exception/Exceptions.h"
#include "vq/qel/osdep/BinaryFile.h"
#include "vq/qel/osdep/PosixError.h"
#include "vq/qel/osdep/SharedLibrary.h"
#include "vq/qel/osdep/WinError.h"

#include "win/files.h"
#include "win/module.h"
#include "win/pathmap.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using vq::qel::String;
using vq::qel::WString;
using vq::qel::osdep::BinaryFile;
using vq::qel::osdep::SharedLibrary;

namespace {

// Reads a whole file as bytes. A file that cannot be opened gives an empty string.
std::string contents(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class BinaryFiles : public ::testing::Test {
protected:
    void SetUp() override { win::setDriveTable("T=" + tree.root()); }
    void TearDown() override { win::resetPathMapping(); }
    TempTree tree;
};

TEST_F(BinaryFiles, FlagsMapToTheRunTimesOpenFlags)
{
    // Each row pairs a BinaryFile flag set with the integer the run time's open must receive. Each
    // flag adds its own bits; for example, Truncate turns 0x8102 into 0x8302.
    struct Case {
        vq::qel::uint32 flags;
        int runtime;
    } cases[] = {
        {BinaryFile::Read, 0x8000},
        {BinaryFile::Write, 0x8001},
        {BinaryFile::ReadWrite, 0x8002},
        {BinaryFile::ReadWrite | BinaryFile::Create, 0x8102},
        {BinaryFile::ReadWrite | BinaryFile::Create | BinaryFile::Truncate, 0x8302},
        {BinaryFile::ReadWrite | BinaryFile::Create | BinaryFile::Exclusive | BinaryFile::NoFollow, 0x108502},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(BinaryFile::runtimeFlags(c.flags), c.runtime);
    }
}

TEST_F(BinaryFiles, OpenCreatesTruncatesOrRefusesAsTheFlagsSay)
{
    BinaryFile file;
    try {
        // log.bin does not exist yet and Create is absent, so open must throw and leave the object
        // closed.
        file.open(WString(u"T:\\log.bin"), BinaryFile::ReadWrite);
        ADD_FAILURE() << "a missing file opens only with Create";
    } catch (const vq::qel::osdep::PosixError& e) {
        EXPECT_EQ(e.getErrorCode(), 7);
        EXPECT_EQ(e.getNativeError(), 2);
        EXPECT_EQ(e.sourceLine, 129);
        EXPECT_STREQ(e.sourceFile, "vq\\qel\\osdep\\BinaryFile");
    }
    EXPECT_FALSE(file.isOpen());

    file.open(WString(u"T:\\log.bin"), BinaryFile::ReadWrite | BinaryFile::Create);
    EXPECT_EQ(file.write("0123456789", 10), 10);
    // Ten bytes were written, so four before the end is offset 6.
    EXPECT_EQ(file.seek(-4, SEEK_END), 6);
    char buffer[8] = {};
    // Only four bytes remain after offset 6. The zero-filled buffer lets the result be compared as
    // a string.
    EXPECT_EQ(file.read(buffer, 8), 4);
    EXPECT_STREQ(buffer, "6789");
    try {
        // A second open on an already open object is refused before the new file is touched. So
        // other.bin is never created and the first descriptor keeps working.
        file.open(WString(u"T:\\other.bin"), BinaryFile::ReadWrite | BinaryFile::Create);
        ADD_FAILURE() << "a second open must be refused";
    } catch (const vq::qel::osdep::PosixError& e) {
        EXPECT_EQ(e.sourceLine, 87);
        EXPECT_NE(e.getErrorCode(), 0) << "a refusal never reads as success";
    }
    EXPECT_FALSE(tree.exists("other.bin"));
    EXPECT_EQ(file.seek(0, SEEK_SET), 0) << "the first file stays open";
    file.close();
    EXPECT_EQ(contents(tree.path("log.bin")), "0123456789");

    // The name differs from log.bin only by case and still finds it. Truncate then empties it, as
    // the seek to its end shows.
    file.open(WString(u"T:\\LOG.BIN"), BinaryFile::ReadWrite | BinaryFile::Create | BinaryFile::Truncate);
    EXPECT_EQ(file.seek(0, SEEK_END), 0);
    file.close();

    file.open(WString(u"T:\\log.bin"), BinaryFile::Read);
    // A write on a file opened only for reading answers -1 rather than throwing.
    EXPECT_EQ(file.write("x", 1), -1) << "opened for reading only";
}

TEST_F(BinaryFiles, FilesMadeWithCreateAreWritableByTheirOwner)
{
    // Told by the file's mode, not by a write that root could make anyway.
    BinaryFile file;
    file.open(WString(u"T:\\made.bin"), BinaryFile::ReadWrite | BinaryFile::Create);
    file.close();
    struct stat st;
    ASSERT_EQ(::stat(tree.path("made.bin").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(win::GetFileAttributesW(u"T:\\made.bin") & win::FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(BinaryFiles, ExclusiveCreateNoFollowAndTheDescriptorsSize)
{
    // The link leads to a file whose content must survive both refused opens.
    tree.file("target.bin", "precious");
    ASSERT_EQ(::symlink(tree.path("target.bin").c_str(), tree.path("link.bin").c_str()), 0);
    BinaryFile file;
    EXPECT_THROW(file.open(WString(u"T:\\link.bin"), BinaryFile::ReadWrite | BinaryFile::NoFollow),
                 vq::qel::osdep::PosixError);
    EXPECT_THROW(file.open(WString(u"T:\\target.bin"),
                           BinaryFile::ReadWrite | BinaryFile::Create | BinaryFile::Exclusive),
                 vq::qel::osdep::PosixError);
    // Both opens failed, so the object is closed and its queries answer false, -1 and false.
    EXPECT_FALSE(file.isRegularFile());
    EXPECT_EQ(file.size(), -1);
    EXPECT_FALSE(file.setSize(0));

    file.open(WString(u"T:\\new.bin"), BinaryFile::ReadWrite | BinaryFile::Create | BinaryFile::Exclusive |
                                            BinaryFile::NoFollow);
    EXPECT_TRUE(file.isRegularFile());
    EXPECT_EQ(file.write("0123456789", 10), 10);
    EXPECT_EQ(file.size(), 10);
    // setSize cuts the file to four bytes, which the file on disk then shows.
    EXPECT_TRUE(file.setSize(4));
    EXPECT_EQ(file.size(), 4);
    file.close();
    EXPECT_EQ(contents(tree.path("new.bin")), "0123");
    EXPECT_EQ(contents(tree.path("target.bin")), "precious");
}

TEST_F(BinaryFiles, ClosedFileAnswersMinusOneWithoutTheRunTimeAndLargeCountsAreGuarded)
{
    BinaryFile file;
    char buffer[4];
    // Snapshot of the layer's I/O call count: none of the calls on a closed file may reach the run
    // time.
    const unsigned calls = win::fileIoCallCount();
    EXPECT_EQ(file.read(buffer, 4), -1);
    EXPECT_EQ(file.write(buffer, 4), -1);
    EXPECT_EQ(file.seek(0, SEEK_SET), -1);
    // A count above 32 bits would otherwise throw, so -1 here shows that the closed check runs
    // first.
    EXPECT_EQ(file.read(buffer, 0x100000000ull), -1) << "closed comes first";
    EXPECT_EQ(win::fileIoCallCount(), calls);
    file.close();

    const unsigned open = win::openFileDescriptors();
    file.open(WString(u"T:\\big.bin"), BinaryFile::ReadWrite | BinaryFile::Create);
    // Once the file is open, counts that do not fit in 32 bits throw OutOfRange. 0x80000000 does
    // fit and is passed on, and the run time answers -1.
    EXPECT_THROW(file.read(buffer, 0x100000000ull), vq::qel::exception::OutOfRange);
    EXPECT_THROW(file.write(buffer, 0xFFFFFFFFFull), vq::qel::exception::OutOfRange);
    EXPECT_EQ(file.write(buffer, 0x80000000ull), -1) << "the run time refuses counts above INT_MAX";
    {
        BinaryFile scoped;
        scoped.open(WString(u"T:\\big.bin"), BinaryFile::Read);
        EXPECT_EQ(win::openFileDescriptors(), open + 2);
    }
    EXPECT_EQ(win::openFileDescriptors(), open + 1) << "destruction closes";
}

// Folder of the built test libraries, supplied by the build as TSV_TESTLIB_DIR.
const std::string kLibDir = TSV_TESTLIB_DIR;

class SharedLibraries : public ::testing::Test {
protected:
    void SetUp() override { win::setDriveTable("L=" + kLibDir); }
    void TearDown() override { win::resetPathMapping(); }
};

TEST_F(SharedLibraries, NamesWithoutAFullStopInTheirFileNameGetDll)
{
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"plugin", u"plugin.dll"},
        {u"plugin.bak", u"plugin.bak"},
        {u"dir.x\\plugin", u"dir.x\\plugin.dll"},
        {u"dir\\plugin.x", u"dir\\plugin.x"},
        {u"C:", u"C:"},
        {u"dir\\", u"dir\\"},
        {u"", u""},
        {u"/opt/lib/plugin", u"/opt/lib/plugin.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.in));
        EXPECT_EQ(u16(SharedLibrary::normalizeName(WString(c.in))), c.out);
    }
}

TEST_F(SharedLibraries, LoadsFindsSymbolsAndFreesOnDestroy)
{
    const win::ModuleCounters before = win::moduleCounters();
    {
        // Loaded from L: by a name without extension; getName then reports the name with .dll
        // added.
        SharedLibrary library(WString(u"L:\\osdeptestlib"), true, false);
        ASSERT_TRUE(library.isLoaded()) << win::lastLoadLibraryError();
        EXPECT_EQ(u16(library.getName()), u"L:\\osdeptestlib.dll");
        auto answer = reinterpret_cast<int (*)()>(library.getProc(String("tsvTestAnswer"), false));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        // getProc accepts both String and WString names. With true as its second argument a
        // missing symbol gives null; with false it throws WinError. A symbol defined only by the
        // library's dependency counts as missing.
        EXPECT_NE(library.getProc(WString(u"tsvTestViaDependency"), false), nullptr);
        EXPECT_EQ(library.getProc(String("tsvTestDependency"), true), nullptr) << "a dependency's symbol";
        try {
            library.getProc(WString(u"noSuchSymbol"), false);
            ADD_FAILURE();
        } catch (const vq::qel::osdep::WinError& e) {
            EXPECT_EQ(e.getNativeError(), 127);
            EXPECT_EQ(e.sourceLine, 167);
            EXPECT_STREQ(e.sourceFile, "vq\\qel\\osdep\\SharedLibrary");
        }
    }
    // Leaving the scope destroyed library, which released its module reference.
    EXPECT_EQ(win::moduleCounters().open(), before.open());

    // Loaded by an upper-case name with the extension. With these arguments the object does not
    // free the module on destruction, so the test's own FreeLibrary gives back the reference it
    // holds and must succeed.
    SharedLibrary wide(WString(u"L:\\OSDEPTESTLIB.DLL"), false, true);
    ASSERT_TRUE(wide.isLoaded());
    win::HMODULE module = win::GetModuleHandleA("osdeptestlib.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(win::moduleCounters().open(), before.open() + 1);
    EXPECT_TRUE(win::FreeLibrary(module)) << "kept loaded: not freed on destroy";
}

TEST_F(SharedLibraries, UnloadedLibraryAnswersNullOrLibraryNotLoaded)
{
    // An empty name and a missing file both leave the library unloaded. Every later getProc then
    // fails the same way: null when the second argument is true, WinError otherwise.
    for (const char16_t* name : {u"", u"L:\\nothing-here"}) {
        SCOPED_TRACE(utf8(name));
        SharedLibrary library(WString(name), true, false);
        EXPECT_FALSE(library.isLoaded());
        EXPECT_EQ(library.getProc(String("tsvTestAnswer"), true), nullptr);
        try {
            library.getProc(String("tsvTestAnswer"), false);
            ADD_FAILURE();
        } catch (const vq::qel::osdep::WinError& e) {
            EXPECT_STREQ(e.what(), "library not loaded");
            EXPECT_EQ(e.getNativeError(), 9999);
            EXPECT_EQ(e.getErrorCode(), 42);
            EXPECT_EQ(e.sourceLine, 157);
        }
    }
}

} // namespace
