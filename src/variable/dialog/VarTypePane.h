#pragma once
// The attribute configuration panes of one variable mapping: one pane alone,
// several in tabs, none as an empty widget.
#include "variable/HostTypes.h"

#include <QVector>
#include <QWidget>

class QTabWidget;

namespace vq {
namespace variable {
namespace dialog {

class AttribConfPage;
class Tarsivel;

class VarTypePane : public QWidget {
    Q_OBJECT
public:
    // pages and attributes run in parallel. The pages are not attached here.
    VarTypePane(const QVector<AttribConfPage*>& pages,
                const QVector<const VariableMappingSupportedAttribute*>& attributes, Tarsivel* dialog);
    ~VarTypePane() override;

    // The AttribConfPagePane widgets, in page order.
    QVector<QWidget*> panes;
    Tarsivel* dialog;
    bool pagesAttached;
    // Only with more than one page.
    QTabWidget* tabs;
};

} // namespace dialog
} // namespace variable
} // namespace vq
