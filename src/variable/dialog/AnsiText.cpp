#include "variable/dialog/AnsiText.h"

#include "vq/qel/String.h"

#include <QVarLengthArray>

namespace vq {
namespace variable {
namespace dialog {

// Every code page a process can have reads ASCII as ASCII: paths and names
// of thousands of types need no round trip through the platform.
QString fromAnsi(const char* text)
{
    if (!text || !*text)
        return QString();
    qsizetype length = 0;
    for (; text[length]; ++length)
        if (static_cast<unsigned char>(text[length]) >= 0x80)
            return fromWide(vq::qel::WString(text));
    return QString::fromLatin1(text, length);
}

QByteArray toAnsi(const QString& text)
{
    const QChar* units = text.constData();
    bool ascii = true;
    for (qsizetype i = 0; i < text.size() && ascii; ++i)
        ascii = units[i].unicode() != 0 && units[i].unicode() < 0x80;
    if (ascii)
        return text.toLatin1();
    const vq::qel::String narrow(toWide(text));
    return QByteArray(narrow.c_str(), qsizetype(narrow.length()));
}

vq::qel::String joinAnsi(const QByteArray& prefix, const QString& text)
{
    // A path of thousands read from one folder: made in one piece.
    QVarLengthArray<char, 512> joined;
    joined.append(prefix.constData(), prefix.size());
    const QChar* units = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = units[i].unicode();
        if (unit == 0 || unit >= 0x80) {
            const QByteArray narrow = toAnsi(text);
            joined.resize(prefix.size());
            joined.append(narrow.constData(), narrow.size());
            break;
        }
        joined.append(char(unit));
    }
    return vq::qel::String(joined.constData(), joined.constData() + joined.size());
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

QString failureText(const char* what)
{
    try {
        return fromAnsi(what);
    } catch (...) {
        return QString::fromUtf8(what);
    }
}

} // namespace dialog
} // namespace variable
} // namespace vq
