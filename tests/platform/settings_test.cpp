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
