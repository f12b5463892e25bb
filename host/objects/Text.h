#pragma once
// Conversions between Qt's text and the library's strings.
#include <QString>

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
inline vq::qel::String toNarrow(const QString& text) { return vq::qel::String(toW(text)); }

inline QString fromNarrow(const char* text) { return fromW(vq::qel::WString(text)); }

inline QString fromNarrow(const vq::qel::String& text) { return fromNarrow(text.data()); }

} // namespace tsvhost
