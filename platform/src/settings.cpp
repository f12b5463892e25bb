/*
 * Named settings are looked up first in an in-process override map, then in the environment, and
 * otherwise the caller's fallback is used. setSetting and clearSetting change the map under one
 * mutex and then publish its size in an atomic counter. Readers check that counter first, so when
 * there are no overrides they never take the lock. processSetting also puts overrides first, but
 * it remembers each variable's environment value from the first time it is asked for, so later
 * environment changes never reach it.
 */
#include "win/settings.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>

namespace win {
namespace {

std::mutex& settingsMutex()
{
    static std::mutex m;
    return m;
}

// std::less<> makes the comparator transparent, so the finds by std::string_view below need no
// temporary std::string.
std::map<std::string, std::string, std::less<>>& overrides()
{
    static std::map<std::string, std::string, std::less<>> values;
    return values;
}

// How many overrides there are: most reads find none and need no lock.
std::atomic<std::size_t> overrideCount{0};

} // namespace

std::string setting(const char* name, const std::string& fallback)
{
    // The acquire load pairs with the release stores in setSetting and clearSetting. A nonzero
    // count only means the map may hold the name, so the find under the lock still decides.
    if (overrideCount.load(std::memory_order_acquire) != 0) {
        std::lock_guard<std::mutex> lock(settingsMutex());
        auto it = overrides().find(std::string_view(name));
        if (it != overrides().end())
            return it->second;
    }
    // An environment variable set to an empty string is returned as the empty string; the fallback
    // is used only when the variable is absent.
    if (const char* value = std::getenv(name))
        return value;
    return fallback;
}

bool settingOverride(const char* name, std::string* value)
{
    // Same lock-free early exit as setting; on true the override's text is written through value,
    // which must then be non-null.
    if (overrideCount.load(std::memory_order_acquire) == 0)
        return false;
    std::lock_guard<std::mutex> lock(settingsMutex());
    auto it = overrides().find(std::string_view(name));
    if (it == overrides().end())
        return false;
    *value = it->second;
    return true;
}

std::string processSetting(const char* name, const std::string& fallback)
{
    std::string overridden;
    if (settingOverride(name, &overridden))
        return overridden;
    static std::mutex cacheMutex;
    // Each entry stores whether the variable existed separately from its text, so an unset
    // variable (false, "") and one set to empty (true, "") give different results.
    static auto* atStart = new std::map<std::string, std::pair<bool, std::string>, std::less<>>;
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto it = atStart->find(std::string_view(name));
    if (it == atStart->end()) {
        const char* value = std::getenv(name);
        // The first lookup of a name fixes its answer for the rest of the process: if FOO is unset
        // at that call, a later setenv of FOO still yields the fallback here, although setting
        // would see it.
        it = atStart->emplace(name, std::make_pair(value != nullptr, std::string(value ? value : ""))).first;
    }
    return it->second.first ? it->second.second : fallback;
}

bool hasSetting(const char* name)
{
    if (overrideCount.load(std::memory_order_acquire) != 0) {
        std::lock_guard<std::mutex> lock(settingsMutex());
        if (overrides().count(std::string_view(name)))
            return true;
    }
    return std::getenv(name) != nullptr;
}

void setSetting(const char* name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    overrides()[name] = value;
    // The count is recomputed from the map size, so setting the same name twice leaves it at 1
    // rather than 2.
    overrideCount.store(overrides().size(), std::memory_order_release);
}

void clearSetting(const char* name)
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    const auto it = overrides().find(std::string_view(name));
    if (it != overrides().end())
        overrides().erase(it);
    // Clearing a name that was never set leaves the map alone and stores the same size again.
    overrideCount.store(overrides().size(), std::memory_order_release);
}

} // namespace win
