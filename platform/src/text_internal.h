#pragma once
// Text helpers private to the stand-in: UTF-8 <-> UTF-16 and case folding for
// the file system, registry and module names (names compare as Windows does,
// ignoring case).
#include "win/types.h"

#include <string>

namespace win {
namespace detail {

std::string utf16ToUtf8(const WCHAR* text, std::size_t length);
std::string utf16ToUtf8(const WCHAR* text);
std::u16string utf8ToUtf16(const std::string& text);
// Full Unicode case folding of UTF-16 text.
std::u16string foldCase(const std::u16string& text);
std::u16string foldCaseUtf8(const std::string& text);
bool equalsNoCase(const std::string& a, const std::string& b);

// Narrow texts of the "A" functions are in the process code page; these go
// through it to UTF-16 and UTF-8 and back.
std::u16string ansiToUtf16(const char* text);
std::string ansiToUtf8(const char* text);
std::string utf8ToAnsi(const std::string& text);
std::string utf16ToAnsi(const std::u16string& text);

} // namespace detail
} // namespace win
