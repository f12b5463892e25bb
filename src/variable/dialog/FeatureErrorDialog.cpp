#include "variable/dialog/FeatureErrorDialog.h"

#include "variable/FeatureRegistry.h"
#include "variable/dialog/AnsiText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vq {
namespace variable {
namespace dialog {

namespace {

// One icon for every item of every such dialog, made on first use. It goes
// with the QApplication: a pixmap must not outlive it.
QIcon* sharedIcon = nullptr;

void dropSharedIcon()
{
    delete sharedIcon;
    sharedIcon = nullptr;
}

// A library unloaded while the application lives on takes the icon and its
// cleanup along: the application must not call into unloaded code.
struct SharedIconUnload {
    ~SharedIconUnload()
    {
        if (sharedIcon) {
            qRemovePostRoutine(dropSharedIcon);
            dropSharedIcon();
        }
    }
} sharedIconUnload;

const QIcon& criticalIcon()
{
    if (!sharedIcon) {
        QStyle* style = QApplication::style();
        const int size = style->pixelMetric(QStyle::PM_SmallIconSize);
        sharedIcon = new QIcon(style->standardIcon(QStyle::SP_MessageBoxCritical)
                                   .pixmap(QSize(size, size), QIcon::Normal, QIcon::Off));
        qAddPostRoutine(dropSharedIcon);
    }
    return *sharedIcon;
}

} // namespace

FeatureErrorDialog::FeatureErrorDialog()
    : QDialog(nullptr)
    , errorList(nullptr)
{
    // Made inside the dialog from the start: a failure part-way leaves nothing
    // without an owner.
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignTop);
    errorList = new QListWidget(this);
    // The list asks for room for its items, so none is cut off behind a scroll bar.
    errorList->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    layout->addWidget(errorList, 0);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("Remove Features"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons, 0, Qt::AlignRight);
    setWindowTitle(tr("Feature Errors"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void FeatureErrorDialog::addFeatureErrors(Feature* feature, const QStringList& messages)
{
    // The feature's name is the translation key in this class's context, made
    // from the text itself so that no character is lost to the code page.
    const QString name = feature ? fromWide(feature->getName()) : QString();
    const QString translated = tr(name.toUtf8().constData());
    for (const QString& message : messages)
        new QListWidgetItem(criticalIcon(), translated + QLatin1String(": ") + message, errorList);
}

} // namespace dialog
} // namespace variable
} // namespace vq
