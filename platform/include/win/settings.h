#pragma once
// Settings of the stand-ins: a test override first, then the environment
// variable of the same name, then the caller's default.
#include "win/types.h"

#include <string>

namespace win {

WIN_API std::string setting(const char* name, const std::string& fallback = std::string());
WIN_API bool hasSetting(const char* name);
// A setting for what the real platform fixes when the process starts (its code
// page, its executable): the environment is read at the first call only, an
// override applies at once.
// True with the value when a test overrides the setting; cheap when none does.
WIN_API bool settingOverride(const char* name, std::string* value);
WIN_API std::string processSetting(const char* name, const std::string& fallback = std::string());
// Tests override a setting for the process; clearSetting falls back to the environment.
WIN_API void setSetting(const char* name, const std::string& value);
WIN_API void clearSetting(const char* name);

} // namespace win
