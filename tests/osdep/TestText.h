/*
 * Converts the library's UTF-16 strings into std::u16string for comparisons and into UTF-8
 * std::string for gtest trace messages. It also widens ASCII text into UTF-16.
 */
#pragma once
// Text helpers for the tests: UTF-8 views of the library's strings.
#include "vq/qel/String.h"
#include "vq/qel/WString.h"

#include <string>

inline std::u16string u16(const vq::qel::WString& s) { return std::u16string(s.begin(), s.end()); }

// Encodes each code unit on its own as one, two or three bytes, chosen by its range. For example,
// é (0xE9) is at least 0x80 and below 0x800, so it becomes 0xC3 (0xC0 | 0xE9 >> 6) followed by
// 0xA9 (0x80 | 0xE9 & 0x3F).
inline std::string utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

inline std::string utf8(const vq::qel::WString& s) { return utf8(u16(s)); }
// A null pointer gives an empty string instead of constructing from null.
inline std::string utf8(const char16_t* s) { return utf8(std::u16string(s ? s : u"")); }

// Each char becomes one code unit, so only ASCII text keeps its meaning.
inline std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
