/*
 * Checks how win::setting and win::processSetting resolve a name: an override set by setSetting
 * wins over the environment, which wins over the default. processSetting takes the environment
 * once, at its first read, while still following overrides set or cleared later.
 */
#include "win/codepage.h"
#include "win/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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
    // The environment changed after the first read is ignored.
    EXPECT_EQ(win::processSetting("TSV_TEST_PROCESS_SETTING", "default"), "at start");
    win::setSetting("TSV_TEST_PROCESS_SETTING", "override");
    EXPECT_EQ(win::processSetting("TSV_TEST_PROCESS_SETTING", "default"), "override");
    win::clearSetting("TSV_TEST_PROCESS_SETTING");
    EXPECT_EQ(win::processSetting("TSV_TEST_PROCESS_SETTING", "default"), "at start");
    unsetenv("TSV_TEST_PROCESS_SETTING");
    // Unset at its first read stays unset: the default answers.
    EXPECT_EQ(win::processSetting("TSV_TEST_PROCESS_UNSET", "default"), "default");
    setenv("TSV_TEST_PROCESS_UNSET", "later", 1);
    // A name unset at its first read keeps answering with the default even after the environment
    // gains it.
    EXPECT_EQ(win::processSetting("TSV_TEST_PROCESS_UNSET", "default"), "default");
    unsetenv("TSV_TEST_PROCESS_UNSET");
}

// Each test runs in a process of its own: here the code page is first asked for under an override.
TEST(Settings, CodePageOverriddenAtItsFirstReadFallsBackToTheEnvironment)
{
    const char* environment = std::getenv("TSV_CODEPAGE");
    // The environment's "1252" picks 1252, and anything else or none picks 65001; the override
    // then takes the other value so the two can be told apart.
    const win::UINT fromEnvironment = environment && std::strcmp(environment, "1252") == 0 ? 1252u : 65001u;
    const win::UINT other = fromEnvironment == 1252u ? 65001u : 1252u;
    win::setCodePage(other);
    EXPECT_EQ(win::GetACP(), other);
    // Zero clears the override, and the code page falls back to the environment's.
    win::setCodePage(0);
    EXPECT_EQ(win::GetACP(), fromEnvironment);
}
