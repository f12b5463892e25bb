#pragma once
// Conversions between Qt's text and the library's strings.
#include <QString>

#include <string_view>

#include "vq/qel/String.h"
#include "vq/qel/WString.h"

namespace tsvhost {

inline vq::qel::WString toW(const QString& text)
{
    const auto* first = reinterpret_cast<const vq::qel::WChar*>(text.utf16());
    return vq::qel::WString(first, first + text.size());
}

inline QString fromW(const vq::qel::WString& text)
{
    return QString::fromUtf16(text.data(), text.length());
}

inline QString fromW(const vq::qel::WChar* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

// Narrow texts exchanged with the library are in the process code page.
// ASCII reads alike in every code page the process can have: it needs no conversion.
inline vq::qel::String toNarrow(const QString& text)
{
    const QChar* units = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (units[i].unicode() >= 0x80 || units[i].unicode() == 0)
            return vq::qel::String(toW(text));
    const QByteArray ascii = text.toLatin1();
    return vq::qel::String(ascii.constData(), ascii.constData() + ascii.size());
}

inline bool isAscii(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

inline QString fromNarrow(const char* text)
{
    if (!text)
        return fromW(vq::qel::WString(text));
    qsizetype length = 0;
    for (; text[length]; ++length)
        if (static_cast<unsigned char>(text[length]) >= 0x80)
            return fromW(vq::qel::WString(text));
    return QString::fromLatin1(text, length);
}

inline QString fromNarrow(const vq::qel::String& text) { return fromNarrow(text.data()); }

} // namespace tsvhost
