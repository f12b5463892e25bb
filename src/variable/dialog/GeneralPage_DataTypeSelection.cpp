// Choosing a data type on the General page, by the user or by the page's own
// update after the working copy changed.
#include "variable/dialog/GeneralPage.h"

#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/DataTypeEntry.h"
#include "variable/dialog/FeatureCheck.h"
#include "variable/dialog/HostError.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageFeedback.h"
#include "variable/dialog/Prompt.h"
#include "variable/dialog/Tarsivel.h"
#include "variable/dialog/TypeImagePages.h"
#include "variable/dialog/UnblockSignalsGuard.h"
#include "vq/qel/exception/Exception.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>

namespace vq {
namespace variable {
namespace dialog {

namespace {

constexpr int kDataTypeNotSupported = static_cast<int>(0x8BBB002Eu);

// The first feature of the configuration that rejects the type, or null.
Feature* rejectingFeature(Configuration* configuration, ZtVariant* type)
{
    for (Feature* feature : configuration->getFeatures())
        if (!supportsDataType(feature, type, configuration))
            return feature;
    return nullptr;
}

} // namespace

void GeneralPage::dataTypeChanged(int row)
{
    // The slot is where a failure ends: the user is told on the page, and OK
    // waits, since the list and the working copy may no longer agree, until
    // a later choice goes through.
    const Control dataType = pageControl(Control::DataType);
    bool taken = false;
    const bool done = guarded(dataType, [&] {
        // After the run's ending a choice is dropped: the row shown before comes back.
        if (runEnded()) {
            dataTypeCombo->blockSignals(true);
            unblockSignalsGuard unblock(dataTypeCombo);
            dataTypeCombo->setCurrentIndex(previousDataTypeRow);
            return;
        }
        taken = chooseDataType(row);
    });
    if (done && taken)
        liftHold(dataType);
}

bool GeneralPage::chooseDataType(int row)
{
    dataTypeCombo->blockSignals(true);
    unblockSignalsGuard unblock(dataTypeCombo);
    {
        const int rows = dataTypeModel->rowCount();
        int selected = row;
        if (rows > 0 && row == rows - 1) {
            selected = previousDataTypeRow;
            bool accepted = false;
            prompt::FileRequest request;
            request.parent = container;
            request.caption = tr("Open Zantrel Control");
            request.directory = customControlFolder;
            request.filter = tr("Zantrel Control (*.ctl)");
            QString file = prompt::openFileName(request);
            // A teardown asked for from inside one of these loops ends the
            // run: what the user chose there is no longer wanted.
            while (!file.isNull() && !runEnded()) {
                customControlFolder = QFileInfo(file).path();
                bool ok = true;
                const QByteArray narrow = toAnsi(QDir::toNativeSeparators(file));
                const int added = addCustomControlType(vq::qel::String(narrow.constData()), true, &ok);
                if (ok && added >= 0) {
                    selected = added;
                    accepted = true;
                    break;
                }
                prompt::MessageRequest box;
                box.parent = container;
                box.icon = QMessageBox::Critical;
                box.title = tr("Error");
                box.text = tr("Invalid data type. Would you like to select another data type?");
                box.buttons = QMessageBox::Yes | QMessageBox::No;
                box.defaultButton = QMessageBox::Yes;
                if (prompt::message(box) != QMessageBox::Yes || runEnded())
                    break;
                request.directory = customControlFolder;
                file = prompt::openFileName(request);
            }
            dataTypeCombo->setCurrentIndex(selected);
            if (!accepted)
                return false;
        }

        DataTypeEntry* entry = dataTypes.entry(selected);
        if (!entry)
            return false;
        fixedPointButton->setVisible(entry->isFixedPoint);

        Tarsivel* dialog = tarsivel();
        PageFeedback* feedback = dialog ? dialog->feedback() : nullptr;
        if (dataTypeMessageId >= 0) {
            if (feedback)
                feedback->removeMessage(this, dataTypeMessageId);
            dataTypeMessageId = -1;
        }
        showDataTypeImage(selected);
        if (!workingCopy)
            return false;
        workingCopy->setDataType(entry->type);
        throwIfRefused(workingCopy.get());
        updateVariableTypes(workingCopy.get());
        emit dataTypeChanged(static_cast<const Configuration*>(workingCopy.get()));
        return true;
    }
}

void GeneralPage::showDataTypeImage(int row)
{
    previousDataTypeRow = row;
    DataTypeEntry* entry = dataTypes.entry(row);
    if (!entry) {
        imageStack->hide();
        return;
    }
    if (imagePages->awaitsPicture(entry->imageIndex))
        fetchTypeImage(*entry);
    imageStack->setVisible(imagePages->show(entry->imageIndex));
}

void GeneralPage::updateDataTypes()
{
    if (!workingCopy)
        return;
    Configuration* configuration = workingCopy.get();
    ZTHelper* helper = hostHelper();
    ZtVariant* type = configuration->getDataType();

    const TypeClass kind = classifyType(helper, type);
    const bool bitField = kind.isBitField;
    const bool fixedPoint = kind.isFixedPoint;

    int target = -1;
    if (fixedPoint) {
        if (fixedPointRow != -1) {
            backupDefaultFixedPoint();
            // A row that cannot take the type would be chosen with its old
            // one, putting back a type the user never chose.
            if (const int code = replaceFixedPointType(type))
                throw vq::qel::zt::ZTErrorException(code);
            if (DataTypeEntry* entry = dataTypes.entry(fixedPointRow))
                entry->isDefaultFixedPoint = false;
            target = fixedPointRow;
        }
    } else {
        restoreDefaultFixedPoint();
    }

    const vq::qel::int64 current = variableTypes.current();
    const bool locked = current >= 0 && vq::qel::uint64(current) < variableTypes.mappings().size()
        && variableTypes.mappings()[current]->isFixed();

    for (int row = 0; row < dataTypeModel->rowCount(); ++row) {
        QStandardItem* item = dataTypes.resetRow(row);
        DataTypeEntry* entry = dataTypes.entry(row);
        if (!entry) {
            if (locked)
                item->setEnabled(false);
            continue;
        }
        if (locked) {
            item->setToolTip(QObject::tr("The data type for this configuration cannot be changed."));
            item->setEnabled(false);
        } else if (Feature* feature = rejectingFeature(configuration, entry->type)) {
            const QString featureName = QObject::tr(fromWide(feature->getName()).toUtf8().constData());
            item->setToolTip(QObject::tr("Data type not supported by property group: %1")
                                 .arg(featureName, 0, QLatin1Char(' ')));
            item->setEnabled(false);
        }
        if (target == -1 && helper && helper->compareTypes(entry->type, type) == 0
            && entry->isBitField == bitField)
            target = row;
    }

    // A working copy without a data type has no row to select or add.
    if (!type)
        return;

    // The choice runs once for the row, its failures passing to whoever
    // asked for the update.
    auto select = [this](int row) {
        if (dataTypeCombo->currentIndex() != row) {
            dataTypeCombo->blockSignals(true);
            unblockSignalsGuard unblock(dataTypeCombo);
            dataTypeCombo->setCurrentIndex(row);
        }
        chooseDataType(row);
    };

    if (rejectingFeature(configuration, type)) {
        if (target != -1)
            select(target);
        else
            clearDataTypeSelection();
        Tarsivel* dialog = tarsivel();
        PageFeedback* feedback = dialog ? dialog->feedback() : nullptr;
        if (dataTypeMessageId >= 0 && feedback)
            feedback->removeMessage(this, dataTypeMessageId);
        dataTypeMessageId = postHostError(kDataTypeNotSupported);
        return;
    }

    if (target == -1) {
        vq::qel::String name;
        QPixmap pixmap;
        SharedPixels pixels;
        makeTypeImageAndName(type, &name, &pixmap, &pixels);
        target = addDataTypeRow(name, type, pixmap, pixels, false, nullptr);
        if (target < 0) {
            clearDataTypeSelection();
            return;
        }
    }
    select(target);
}

void GeneralPage::clearDataTypeSelection()
{
    // No row stands for the working copy's type, so none may look chosen:
    // saving writes the type of the current row.
    const bool wasBlocked = dataTypeCombo->blockSignals(true);
    dataTypeCombo->setCurrentIndex(-1);
    dataTypeCombo->blockSignals(wasBlocked);
    fixedPointButton->hide();
    showDataTypeImage(-1);
}

} // namespace dialog
} // namespace variable
} // namespace vq
