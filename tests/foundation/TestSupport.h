#pragma once
// Shared fixtures of the foundation tests.
#include "vq/qel/WString.h"

#include "win/codepage.h"
#include "win/compare.h"
#include "win/error.h"
#include "win/memory.h"
#include "win/settings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vq {
namespace qel {
// Readable failure output for wide strings.
inline void PrintTo(const WString& text, std::ostream* out)
{
    *out << "u\"";
    for (WChar c : text) {
        if (c >= 0x20 && c < 0x7F)
            *out << static_cast<char>(c);
        else
            *out << "\\x" << std::hex << static_cast<unsigned>(c) << std::dec;
    }
    *out << '"';
}
} // namespace qel
} // namespace vq

namespace tsvtest {

inline std::u16string u16(const vq::qel::WString& text)
{
    return std::u16string(text.data(), text.size());
}

// Every test leaves the task allocator as it found it and resets the
// stand-in's injections and settings.
class FoundationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetStandIn();
        liveBefore = win::taskMemLiveBlocks();
    }
    void TearDown() override
    {
        resetStandIn();
        EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore) << "task memory leaked or freed twice";
    }
    static void resetStandIn()
    {
        win::taskMemClearFailure();
        win::taskMemAlwaysMove(false);
        win::clearConversionFailure();
        win::clearCompareFailure();
        win::clearSystemMessageOverrides();
        // Independent of the environment the tests run in.
        win::setCodePage(65001);
        win::setSetting("TSV_USER_LOCALE", "en_US");
        win::setSetting("TSV_OS_VERSION", "10.0.19045.2");
    }
    std::size_t liveBefore = 0;
};

} // namespace tsvtest
