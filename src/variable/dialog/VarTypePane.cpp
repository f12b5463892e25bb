/*
 * Builds the widget tree for one mapping's attribute pages. With no pages the widget stays empty
 * and tabs stays null; with one page a single AttribConfPagePane fills the layout; with several,
 * each pane sits in a holder widget on its own tab. Every pane is appended to panes in page order,
 * and a page with no matching attribute gets a null one.
 */
#include "variable/dialog/VarTypePane.h"

#include "variable/dialog/AnsiText.h"
#include "variable/dialog/AttribConfPage.h"
#include "variable/dialog/AttribConfPagePane.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace vq {
namespace variable {
namespace dialog {

VarTypePane::VarTypePane(const QVector<AttribConfPage*>& pages,
                         const QVector<const VariableMappingSupportedAttribute*>& attributes,
                         Tarsivel* dialogInterface)
    : QWidget(nullptr)
    , dialog(dialogInterface)
    , pagesAttached(false)
    , tabs(nullptr)
{
    const int count = int(pages.size());
    if (count == 0)
        return;
    auto attributeOf = [&attributes](int j) {
        return j < attributes.size() ? attributes[j] : nullptr;
    };
    // Made inside this widget from the start: a failure part-way leaves
    // nothing without an owner.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (count > 1) {
        tabs = new QTabWidget(this);
        outer->addWidget(tabs, 1);
        for (int j = 0; j < count; ++j) {
            const QString name = pages[j] ? fromWide(pages[j]->name()) : QString();
            // The holder stays owned by the unique_ptr until addTab has reparented it, so a throw
            // from addTab does not leak it.
            std::unique_ptr<QWidget> holder(new QWidget);
            auto* holderLayout = new QVBoxLayout(holder.get());
            auto* pane = new AttribConfPagePane(dialog, pages[j], attributeOf(j));
            holderLayout->addWidget(pane, 0);
            // A null page gives a tab with an empty title.
            tabs->addTab(holder.get(), QObject::tr(name.toUtf8().constData()));
            holder.release();
            panes.append(pane);
        }
        return;
    }
    auto* pane = new AttribConfPagePane(dialog, pages[0], attributeOf(0));
    outer->addWidget(pane, 1);
    panes.append(pane);
}

VarTypePane::~VarTypePane() = default;

} // namespace dialog
} // namespace variable
} // namespace vq
