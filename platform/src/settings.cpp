#include "win/settings.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace win {
namespace {

std::mutex& settingsMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, std::string>& overrides()
{
    static std::map<std::string, std::string> values;
    return values;
}

} // namespace

std::string setting(const char* name, const std::string& fallback)
{
    {
        std::lock_guard<std::mutex> lock(settingsMutex());
        auto it = overrides().find(name);
        if (it != overrides().end())
            return it->second;
    }
    if (const char* value = std::getenv(name))
        return value;
    return fallback;
}

bool hasSetting(const char* name)
{
    {
        std::lock_guard<std::mutex> lock(settingsMutex());
        if (overrides().count(name))
            return true;
    }
    return std::getenv(name) != nullptr;
}

void setSetting(const char* name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    overrides()[name] = value;
}

void clearSetting(const char* name)
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    overrides().erase(name);
}

} // namespace win
