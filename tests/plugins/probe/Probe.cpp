/*
 * Keeps the probe's event log in one process-wide vector guarded by a mutex that every function
 * locks; events returns a copy, so a caller can walk it while libraries go on recording.
 */
#include "Probe.h"

#include <algorithm>
#include <mutex>

namespace tsvprobe {

namespace {
std::mutex g_lock;
std::vector<std::string>& log()
{
    // Never deleted, so records made during static destruction, such as unload events, still find
    // it.
    static auto* entries = new std::vector<std::string>;
    return *entries;
}
} // namespace

void record(const std::string& event)
{
    const std::lock_guard<std::mutex> guard(g_lock);
    log().push_back(event);
}

std::vector<std::string> events()
{
    const std::lock_guard<std::mutex> guard(g_lock);
    return log();
}

void clear()
{
    const std::lock_guard<std::mutex> guard(g_lock);
    log().clear();
}

int count(const std::string& event)
{
    const std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int>(std::count(log().begin(), log().end(), event));
}

int indexOf(const std::string& event)
{
    const std::lock_guard<std::mutex> guard(g_lock);
    const auto found = std::find(log().begin(), log().end(), event);
    return found == log().end() ? -1 : static_cast<int>(found - log().begin());
}

} // namespace tsvprobe
