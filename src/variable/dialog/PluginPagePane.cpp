/*
 * Builds the pane of one dialog page: a check box titled "Enable" plus the page's name, set above
 * the page's container, with a message strip added below only when first asked for. setState sets
 * the box and the container from the dialog's state while the box's signals are blocked. In
 * read-only mode the pane's own enabled flag follows the page.
 */
#include "variable/dialog/PluginPagePane.h"

#include "variable/dialog/MessagePane.h"
#include "variable/dialog/Page.h"
#include "variable/dialog/PageContainerImpl.h"
#include "variable/dialog/UnblockSignalsGuard.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <memory>

namespace vq {
namespace variable {
namespace dialog {

namespace {

QString enableText(Page* page)
{
    const vq::qel::WString& name = page->name();
    // For a page named "Fonts" the text is "Enable Fonts"; a field width of 0 adds no padding.
    const QString filled = QString::fromLatin1("Enable %1")
                               .arg(QString::fromUtf16(name.data(), qsizetype(name.length())), 0,
                                    QLatin1Char(' '));
    // The whole filled-in text is the translation key.
    return QObject::tr(filled.toUtf8().constData());
}

} // namespace

PluginPagePane::PluginPagePane(Tarsivel* dialog, Page* page)
    : PagePane(new QCheckBox(enableText(page)))
    , pageContainer(nullptr)
    , paneLayout(new QVBoxLayout(this))
{
    pageContainer = new PageContainerImpl(this, page, dialog);
    paneLayout->setAlignment(Qt::AlignTop);
    // checkBox() relies on toggle being the box handed to the base; the container gets stretch 1,
    // so the box keeps its own height.
    paneLayout->addWidget(toggle, 0, Qt::AlignTop);
    paneLayout->addWidget(pageContainer, 1);
    paneLayout->setContentsMargins(0, 0, 0, 0);
}

MessagePane* PluginPagePane::messages()
{
    if (!messagePane) {
        std::unique_ptr<MessagePane> made(new MessagePane);
        // Hidden before it joins the pane: a shown pane would show it too.
        made->hide();
        connect(made.get(), &MessagePane::stateChanged, this, &PluginPagePane::messageStateChanged);
        paneLayout->addWidget(made.get(), 0, Qt::AlignBottom);
        // Released only once the layout holds the strip, so a throw from connect or addWidget
        // deletes it instead of leaking it.
        messagePane = made.release();
    }
    return messagePane;
}

void PluginPagePane::removeMessage(int id)
{
    if (messagePane)
        messagePane->removeMessage(id);
}

QCheckBox* PluginPagePane::checkBox() const
{
    return static_cast<QCheckBox*>(toggle);
}

PageContainer* PluginPagePane::container() const
{
    return pageContainer;
}

bool PluginPagePane::isPageEnabled() const
{
    // isEnabled also reflects the pane's ancestors and the read-only choice made in setState, so a
    // checked box alone is not enough.
    return checkBox()->checkState() == Qt::Checked && isEnabled();
}

void PluginPagePane::setState(bool canToggle, bool active, bool readOnly)
{
    QCheckBox* box = checkBox();
    box->blockSignals(true);
    unblockSignalsGuard guard(box);
    box->setCheckState(active ? Qt::Checked : Qt::Unchecked);
    box->setEnabled(canToggle);
    // Only an active page that cannot be toggled hides its box; an inactive page that cannot be
    // toggled shows a disabled, unchecked box.
    box->setVisible(!active || canToggle);
    pageContainer->setEnabled(active);
    bool enabled = true;
    // Outside read-only mode the pane is always enabled; in read-only mode the page decides.
    if (readOnly)
        enabled = pageContainer->page()->enabledWhenReadOnly();
    setEnabled(enabled);
}

} // namespace dialog
} // namespace variable
} // namespace vq
