#pragma once
// Text exchanged with the host passes the process code page ("ANSI") through
// the foundation's conversions, so what is shown and what is stored agree.
#include "vq/qel/String.h"
#include "vq/qel/WString.h"

#include <QByteArray>
#include <QString>

namespace vq {
namespace variable {
namespace dialog {

QString fromAnsi(const char* text);
// An error's text, told whatever happens: as UTF-8 when the code page cannot
// convert it.
QString failureText(const char* what);
QByteArray toAnsi(const QString& text);
QString fromWide(const vq::qel::WString& text);
vq::qel::WString toWide(const QString& text);
// The prefix, already in the process code page, followed by the text in it.
vq::qel::String joinAnsi(const QByteArray& prefix, const QString& text);
// The text survives the trip through the process code page unchanged.
bool fitsAnsi(const QString& text);

} // namespace dialog
} // namespace variable
} // namespace vq
