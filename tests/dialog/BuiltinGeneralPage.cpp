/*
 * A test page that attach() builds inside the container as a label and a read-only name field.
 * load() fills that field from the configuration's name, and save() writes nothing back.
 * showHelp() reaches the dialog through the stored container and picks a topic by whether the
 * helper reports a runtime host.
 */
#include "BuiltinGeneralPage.h"

#include "variable/Configuration.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/Tarsivel.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vq {
namespace variable {
namespace dialog {

BuiltinGeneralPage::BuiltinGeneralPage()
    : pageName(u"General")
{
}

BuiltinGeneralPage::~BuiltinGeneralPage() = default;

void BuiltinGeneralPage::attach(PageContainer* target)
{
    // Kept so showHelp can reach the dialog later. Before attach it is null, and showHelp returns
    // false.
    container = target;
    auto* layout = new QVBoxLayout;
    auto* about = new QLabel(tr("General page (basic version): shows the variable's name. "
                                "Variable type and data type are edited in a later version."));
    about->setWordWrap(true);
    layout->addWidget(about);
    layout->addWidget(new QLabel(tr("Name")));
    nameField = new QLineEdit;
    nameField->setReadOnly(true);
    layout->addWidget(nameField);
    layout->addStretch(1);
    target->setLayout(layout);
}

void BuiltinGeneralPage::load(Configuration* configuration)
{
    // Calling load before attach, or with a null configuration, changes nothing. The name comes as
    // ANSI bytes and fromAnsi turns it into Qt text.
    if (nameField && configuration)
        nameField->setText(fromAnsi(configuration->getName().c_str()));
}

void BuiltinGeneralPage::save(Configuration*, bool)
{
    // Nothing on this page is editable yet.
}

bool BuiltinGeneralPage::showHelp()
{
    if (!container || !container->dialog())
        return false;
    Tarsivel* dialog = container->dialog();
    ZTHelper* helper = dialog->helper();
    if (helper && helper->isRuntimeHost())
        return dialog->showHelp("dq_variable_page.html", "tremsk.chm") == 0;
    return dialog->showHelp("variable_page.html", "ztdialog.chm") == 0;
}

} // namespace dialog
} // namespace variable
} // namespace vq
