/*
 * Checks how Windows-style paths become native paths. Drive letters and UNC prefixes go through a
 * table set per test, backslashes become slashes, and toNativePath also matches each component
 * against the disk without regard to case. The fixture's TearDown resets the mapping, so no table
 * outlives its test.
 */
#include "TempTree.h"
#include "win/pathmap.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class PathMapping : public ::testing::Test {
protected:
    // Resetting here keeps one test's drive table and UNC root out of the next one. The
    // default-table test depends on this.
    void TearDown() override { win::resetPathMapping(); }
};

TEST_F(PathMapping, MapsSeparatorsDrivesAndNetworkPaths)
{
    // Keys may be one or two letters, in either case, with or without a colon. A trailing slash on
    // a target is not doubled, so "AB:\x" gives "/two/letters/x". A drive missing from the table
    // maps to an empty string.
    win::setDriveTable("C=/cdrive;ab=/two/letters/;D:=/d");
    win::setUncRoot("/net");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\a\\b.txt", "/cdrive/a/b.txt"},
        {"c:/a/b", "/cdrive/a/b"},
        {"C:\\", "/cdrive"},
        {"C:", "/cdrive"},
        {"C:x", "/cdrive/x"},
        {"AB:\\x", "/two/letters/x"},
        {"D:\\y\\", "/d/y/"},
        {"Q:\\unmapped", ""},
        {"\\\\server\\share\\f", "/net/server/share/f"},
        {"\\\\server", "/net/server"},
        {"rel\\dir\\f", "rel/dir/f"},
        {"/already/native", "/already/native"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(win::toNativePathNoCase(c.in), c.out);
    }
}

TEST_F(PathMapping, DefaultTableMapsOnlyCToTheRootAndNetworkPathsNowhere)
{
    // Variables that set the mapping would replace the default table, so the expectations below
    // hold only without them.
    if (std::getenv("TSV_DRIVES") || std::getenv("TSV_UNC_ROOT"))
        GTEST_SKIP() << "the environment sets the mapping";
    EXPECT_EQ(win::toNativePathNoCase("C:\\tmp"), "/tmp");
    EXPECT_EQ(win::toNativePathNoCase("D:\\tmp"), "");
    EXPECT_EQ(win::toNativePathNoCase("\\\\srv\\share"), "");
}

TEST_F(PathMapping, MissByCaseOnlyFindsTheExistingEntry)
{
    TempTree tree;
    tree.file("Plugins/Alpha/PLUGIN.xml");
    win::setDriveTable("P=" + tree.root());
    EXPECT_EQ(win::toNativePath("P:\\plugins\\alpha\\plugin.XML"), tree.path("Plugins/Alpha/PLUGIN.xml"));
    EXPECT_EQ(win::toNativePath(tree.path("PLUGINS/ALPHA")), tree.path("Plugins/Alpha"));
    // A missing tail is kept as written below the folders that do exist.
    EXPECT_EQ(win::toNativePath("P:\\PLUGINS\\new\\File.txt"), tree.path("Plugins/new/File.txt"));
    // An exact hit is taken as it is.
    EXPECT_EQ(win::toNativePath(tree.path("Plugins")), tree.path("Plugins"));
}

TEST_F(PathMapping, WideTextBecomesUtf8)
{
    TempTree tree;
    tree.file(u8"Ärger/x.txt");
    win::setDriveTable("E=" + tree.root());
    EXPECT_EQ(win::toNativePath(u"E:\\ärger\\X.TXT"), tree.path(u8"Ärger/x.txt"));
}

} // namespace
