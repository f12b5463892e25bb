#include "variable/dialog/VarTypePane.h"

#include "variable/dialog/AnsiText.h"
#include "variable/dialog/AttribConfPage.h"
#include "variable/dialog/AttribConfPagePane.h"

#include <QTabWidget>
#include <QVBoxLayout>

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
    if (count > 1) {
        tabs = new QTabWidget;
        for (int j = 0; j < count; ++j) {
            auto* pane = new AttribConfPagePane(dialog, pages[j], attributeOf(j));
            panes.append(pane);
            auto* holder = new QWidget;
            auto* holderLayout = new QVBoxLayout;
            holderLayout->addWidget(pane, 0);
            holder->setLayout(holderLayout);
            const QString name = pages[j] ? fromWide(pages[j]->name()) : QString();
            tabs->addTab(holder, QObject::tr(name.toUtf8().constData()));
        }
        auto* outer = new QVBoxLayout;
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(tabs, 1);
        setLayout(outer);
        return;
    }
    auto* pane = new AttribConfPagePane(dialog, pages[0], attributeOf(0));
    panes.append(pane);
    auto* outer = new QVBoxLayout;
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pane, 1);
    setLayout(outer);
}

VarTypePane::~VarTypePane() = default;

} // namespace dialog
} // namespace variable
} // namespace vq
