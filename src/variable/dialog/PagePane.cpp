#include "variable/dialog/PagePane.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/PageContainerImpl.h"
#include "variable/dialog/Page.h"
#include "variable/dialog/Prompt.h"
#include "variable/dialog/TarsivelImpl.h"

#include <QAbstractButton>
#include <QVariant>

#include <exception>

namespace vq {
namespace variable {
namespace dialog {

namespace {

// Never throws; after the dialog's run has ended, nothing is shown.
void tellFailure(PageContainer* container, const char* what) noexcept
{
    try {
        if (runEnded(container ? container->dialog() : nullptr))
            return;
        prompt::critical(container, QObject::tr("Error"),
                         QObject::tr("The change could not be completed: %1").arg(failureText(what)));
    } catch (...) {
        // Nothing is left to tell the user with.
    }
}

} // namespace

PagePane::PagePane(QWidget* toggleWidget)
    : QWidget(nullptr)
    , toggle(toggleWidget)
{
    // The pane owns its toggle from here on, whatever fails later.
    toggle->setParent(this);
    // The toggle's signal reaches the dialog first, then enables the container.
    // A button is connected by its signal itself, not by the signal's name:
    // every page of the dialog has one.
    if (auto* button = qobject_cast<QAbstractButton*>(toggle)) {
        connect(button, &QAbstractButton::toggled, this, &PagePane::pageStateChanged);
        connect(button, &QAbstractButton::toggled, this, &PagePane::enabledToggled);
    } else {
        connect(toggle, SIGNAL(toggled(bool)), this, SIGNAL(pageStateChanged(bool)));
        connect(toggle, SIGNAL(toggled(bool)), this, SLOT(enabledToggled(bool)));
    }
}

void PagePane::enabledToggled(bool on)
{
    // The toggle's state when this runs: a refused toggle has already been
    // set back by the dialog, and the container must follow it, not the click.
    try {
        const QVariant checked = toggle ? toggle->property("checked") : QVariant();
        if (checked.isValid())
            on = checked.toBool();
        if (PageContainer* c = container())
            c->setEnabled(on);
    } catch (const std::exception& e) {
        // A widget of the page that throws as it is switched.
        tellFailure(container(), e.what());
    } catch (...) {
        tellFailure(container(), "Unexpected error.");
    }
}

PageContainerImpl::PageContainerImpl(QWidget* parent, Page* page, Tarsivel* dialog)
    : PageContainer(parent)
    , heldPage(page)
    , dialogInterface(dialog)
{
    if (heldPage)
        heldPage->addRef();
}

PageContainerImpl::~PageContainerImpl()
{
    if (heldPage)
        heldPage->release();
}

} // namespace dialog
} // namespace variable
} // namespace vq
