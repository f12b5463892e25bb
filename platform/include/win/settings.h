#pragma once
// Settings of the stand-ins: a test override first, then the environment
// variable of the same name, then the caller's default.
#include "win/types.h"

#include <string>

namespace win {

WIN_API std::string setting(const char* name, const std::string& fallback = std::string());
WIN_API bool hasSetting(const char* name);
// Tests override a setting for the process; clearSetting falls back to the environment.
WIN_API void setSetting(const char* name, const std::string& value);
WIN_API void clearSetting(const char* name);

} // namespace win
