#pragma once
// The widget into which a page builds its user interface; it leads the page
// to the dialog.
#include "vq/qel/Export.h"

#include <QWidget>

namespace vq {
namespace variable {
namespace dialog {

class Page;
class Tarsivel;

// qobject_cast, inherits() and dynamic_cast know it in a plug-in too: its
// type information and meta-object come from libtarsivel.so, which a plug-in
// links through Tarsivel::plugin.
// A box or dialog that a page opens takes the container (or a widget under
// it) as parent: a teardown ends such a window before the dialog goes, and
// finishes only once its loop and the code that opened it have returned. A
// window without that parent is unknown to the dialog, which may then go
// while the window's loop still runs.
class VQ_SHARED PageContainer : public QWidget {
    Q_OBJECT
public:
    explicit PageContainer(QWidget* parent = nullptr) : QWidget(parent) {}
    // The page shown in this container.
    virtual Page* page() const = 0;
    // The dialog interface for the page.
    virtual Tarsivel* dialog() const = 0;
};

} // namespace dialog
} // namespace variable
} // namespace vq
