#pragma once
// A page's pane: its enable toggle above the container the page builds into.
#include "vq/qel/Export.h"

#include <QWidget>

namespace vq {
namespace variable {
namespace dialog {

class PageContainer;

class VQ_SHARED PagePane : public QWidget {
    Q_OBJECT
public:
    // toggle: a child-to-be with a toggled(bool) signal, built by the derived class.
    explicit PagePane(QWidget* toggle);

    virtual PageContainer* container() const = 0;
    // Whether the page counts as switched on for saving.
    virtual bool isPageEnabled() const = 0;
    virtual void setState(bool canToggle, bool active, bool readOnly) = 0;

    QWidget* toggleWidget() const { return toggle; }

signals:
    void pageStateChanged(bool checked);

public slots:
    virtual void enabledToggled(bool on);

protected:
    QWidget* toggle;
};

} // namespace dialog
} // namespace variable
} // namespace vq
