#pragma once
// Pictures of front-panel controls, drawn for a data type's kind, so that a
// control file without an image still shows what its control looks like.
#include <QByteArray>

#include "hostlink/HostTypes.h"

namespace tsvhost {

// 24-bit RGB bytes, row by row, of the picture of a control for `type`.
QByteArray drawControlPicture(ZtVariant* type, int* width, int* height);

} // namespace tsvhost
