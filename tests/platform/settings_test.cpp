#include "win/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Settings, OverrideBeatsEnvironmentWhichBeatsDefault)
{
    unsetenv("TSV_TEST_SETTING");
    EXPECT_EQ(win::setting("TSV_TEST_SETTING", "default"), "default");
    EXPECT_FALSE(win::hasSetting("TSV_TEST_SETTING"));
    setenv("TSV_TEST_SETTING", "env", 1);
    EXPECT_EQ(win::setting("TSV_TEST_SETTING", "default"), "env");
    win::setSetting("TSV_TEST_SETTING", "override");
    EXPECT_EQ(win::setting("TSV_TEST_SETTING", "default"), "override");
    win::clearSetting("TSV_TEST_SETTING");
    EXPECT_EQ(win::setting("TSV_TEST_SETTING", "default"), "env");
    unsetenv("TSV_TEST_SETTING");
}

TEST(Settings, ProcessSettingKeepsTheEnvironmentOfItsFirstReadButFollowsOverrides)
{
    setenv("TSV_TEST_PROCESS_SETTING", "at start", 1);
    EXPECT_EQ(win::processSetting("TSV_TEST_PROCESS_SETTING", "default"), "at start");
    setenv("TSV_TEST_PROCESS_SETTING", "later", 1);
    EXPECT_EQ(win::processSetting("TSV_TEST_PROCESS_SETTING", "default"), "at start");
    win::setSetting("TSV_TEST_PROCESS_SETTING", "override");
    EXPECT_EQ(win::processSetting("TSV_TEST_PROCESS_SETTING", "default"), "override");
    win::clearSetting("TSV_TEST_PROCESS_SETTING");
    EXPECT_EQ(win::processSetting("TSV_TEST_PROCESS_SETTING", "default"), "at start");
    unsetenv("TSV_TEST_PROCESS_SETTING");
    // Unset at its first read stays unset: the default answers.
    EXPECT_EQ(win::processSetting("TSV_TEST_PROCESS_UNSET", "default"), "default");
    setenv("TSV_TEST_PROCESS_UNSET", "later", 1);
    EXPECT_EQ(win::processSetting("TSV_TEST_PROCESS_UNSET", "default"), "default");
    unsetenv("TSV_TEST_PROCESS_UNSET");
}
