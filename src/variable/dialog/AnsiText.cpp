#include "variable/dialog/AnsiText.h"

#include "vq/qel/String.h"

namespace vq {
namespace variable {
namespace dialog {

QString fromAnsi(const char* text)
{
    if (!text || !*text)
        return QString();
    return fromWide(vq::qel::WString(text));
}

QByteArray toAnsi(const QString& text)
{
    const vq::qel::String narrow(toWide(text));
    return QByteArray(narrow.c_str(), qsizetype(narrow.length()));
}

QString fromWide(const vq::qel::WString& text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.length()));
}

bool fitsAnsi(const QString& text)
{
    const QByteArray narrow = toAnsi(text);
    return fromAnsi(narrow.constData()) == text;
}

vq::qel::WString toWide(const QString& text)
{
    const auto* begin = reinterpret_cast<const vq::qel::WChar*>(text.utf16());
    return vq::qel::WString(begin, begin + text.size());
}

} // namespace dialog
} // namespace variable
} // namespace vq
