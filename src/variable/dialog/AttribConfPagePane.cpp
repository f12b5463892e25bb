/*
 * Builds the pane that shows one attribute's configuration page inside a checkable group box
 * titled with the translated "Enable <page name>". The box holds an _AttribPageContainerImpl that
 * carries the page, the dialog and the attribute. That container's attributeChanged signal is
 * forwarded as the pane's own, so a page that calls notifyAttributeChanged reaches whoever listens
 * to the pane. setState decides whether the box can be checked, what its title says and whether
 * the container is enabled; isPageEnabled reads the box back.
 */
#include "variable/dialog/AttribConfPagePane.h"

#include "variable/FeatureRegistry.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/AttribConfPage.h"
#include "variable/dialog/AttribPageContainer.h"
#include "variable/dialog/UnblockSignalsGuard.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace vq {
namespace variable {
namespace dialog {

namespace {

// A null page gives an empty name, so its title becomes "Enable " with nothing after it.
QString pageName(Page* page)
{
    return page ? fromWide(page->name()) : QString();
}

// The filled-in text is the translation key as a whole.
QString enableTitle(Page* page)
{
    // The whole filled-in string goes to tr, so each page name needs its own "Enable ..."
    // translation; with none, tr hands back the string unchanged.
    const QString filled = QString::fromLatin1("Enable %1").arg(pageName(page), 0, QLatin1Char(' '));
    return QObject::tr(filled.toUtf8().constData());
}

} // namespace

_AttribPageContainerImpl::_AttribPageContainerImpl(QWidget* parent, Tarsivel* dialog, Page* page,
                                                   const VariableMappingSupportedAttribute* attribute)
    : AttribPageContainer(parent)
    , dialogInterface(dialog)
    , heldPage(page)
    , supportedAttribute(attribute)
{
}

void _AttribPageContainerImpl::notifyAttributeChanged()
{
    // Sends the held page and attribute, so a listener learns which attribute changed without
    // asking the container.
    emit attributeChanged(page(), attribute());
}

// The new group box is the PagePane's toggle, and groupBox is that same widget cast back from
// toggle.
AttribConfPagePane::AttribConfPagePane(Tarsivel* dialog, AttribConfPage* page,
                                       const VariableMappingSupportedAttribute* attribute)
    : PagePane(new QGroupBox(enableTitle(page)))
    , groupBox(static_cast<QGroupBox*>(toggle))
    , pageContainer(nullptr)
{
    // Until setState is called, isPageEnabled follows the box's checked state.
    groupBox->setCheckable(true);
    // Made inside the pane from the start: a failure part-way leaves nothing
    // without an owner.
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignTop);
    // Stretch 1 lets the box take the pane's room, and zero margins keep it flush with the pane's
    // edges.
    outer->addWidget(groupBox, 1);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* inner = new QVBoxLayout(groupBox);
    // Parented to the group box, so the container goes with the box and is disabled along with it.
    pageContainer = new _AttribPageContainerImpl(groupBox, dialog, page, attribute);
    inner->addWidget(pageContainer, 1);

    connect(pageContainer, &_AttribPageContainerImpl::attributeChanged, this,
            &AttribConfPagePane::attributeChanged);
}

PageContainer* AttribConfPagePane::container() const
{
    return pageContainer;
}

bool AttribConfPagePane::isPageEnabled() const
{
    return !groupBox->isCheckable() || groupBox->isChecked();
}

void AttribConfPagePane::setState(bool canToggle, bool active, bool /*readOnly*/)
{
    // Blocked so that the setChecked below is not reported as a user's toggle.
    groupBox->blockSignals(true);
    unblockSignalsGuard guard(groupBox);
    groupBox->setEnabled(true);
    // For example, canToggle false with active false gives an unchecked box, so the off state
    // still shows; canToggle false with active true gives a plain title and no check box.
    const bool checkable = canToggle || !active;
    groupBox->setCheckable(checkable);
    Page* page = pageContainer->page();
    if (checkable) {
        groupBox->setChecked(active);
        groupBox->setTitle(enableTitle(page));
    } else {
        // A box that cannot be checked is titled with the translated page name alone.
        groupBox->setTitle(QObject::tr(pageName(page).toUtf8().constData()));
    }
    // The page's widgets follow active, while the box itself was left enabled above.
    pageContainer->setEnabled(active);
}

} // namespace dialog
} // namespace variable
} // namespace vq
