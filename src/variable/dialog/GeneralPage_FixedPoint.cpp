// The General page's fixed-point row: taking the type configured in the host
// program, and keeping the row's type in step with the working copy.
#include "variable/dialog/GeneralPage.h"

#include "hostlink/HostFunctions.h"
#include "variable/Configuration.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/DataTypeEntry.h"
#include "variable/dialog/FixedPointProgram.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/TypeImagePages.h"
#include "vq/qel/exception/Exception.h"

#include <QComboBox>
#include <QPixmap>
#include <QStackedWidget>
#include <QStandardItemModel>

#include <memory>

namespace vq {
namespace variable {
namespace dialog {

namespace host = vq::qel::zt::host;
using vq::qel::int32;

void GeneralPage::configureFXP(bool)
{
    // After the run's ending nothing is asked of the user.
    if (runEnded())
        return;
    const Control fixedPoint = pageControl(Control::FixedPoint);
    bool taken = false;
    const bool done = guarded(fixedPoint, [&] {
        FixedPointProgram program(hostHelper(), container);
        FixedPointProgram::Result result =
            program.run(dataTypes.dataType(dataTypeCombo->currentIndex()), workingCopy.get());
        struct AcceptedType {
            ZtVariant* type;
            ~AcceptedType()
            {
                if (type)
                    host::ZtVariantDestroy(type);
            }
        } accepted{result.accepted};
        // The host program runs in a loop of its own: a run that ended there
        // takes nothing and shows nothing.
        if (runEnded())
            return;
        int32 code = result.code;
        // Taken only now that the host program and its unit are closed. A
        // type the working copy took but the page could not show is told on
        // the page, holding OK.
        if (accepted.type && code == 0) {
            code = takeConfiguredFixedPoint(accepted.type);
            taken = code == 0;
        }
        if (code != 0)
            showHostError(code);
    });
    if (done && taken)
        liftHold(fixedPoint);
}

int GeneralPage::takeConfiguredFixedPoint(ZtVariant* type)
{
    if (!workingCopy)
        return fixedPointRow != -1 ? replaceFixedPointType(type) : 0;
    // The user chose this type: it goes into the working copy, and the
    // update shows it in the fixed-point row (or a row of its own) as the
    // selected row, so later updates and the save keep it.
    workingCopy->setDataType(type);
    // Refused, the working copy and the page stay as they were.
    if (const int refused = workingCopy->getLastError())
        return refused;
    updateDataTypes();
    return 0;
}

int GeneralPage::backupDefaultFixedPoint()
{
    DataTypeEntry* entry = fixedPointRow == -1 ? nullptr : dataTypes.entry(fixedPointRow);
    if (!entry)
        return 1;
    if (!entry->isDefaultFixedPoint)
        return 2;
    // The old default is destroyed only once the new copy exists.
    ZtVariant* copy = nullptr;
    const int result = host::ZtVariantCopy(entry->type, &copy);
    if (result == 0) {
        if (defaultFixedPointType)
            host::ZtVariantDestroy(defaultFixedPointType);
        defaultFixedPointType = copy;
    }
    return result;
}

int GeneralPage::restoreDefaultFixedPoint()
{
    DataTypeEntry* entry = fixedPointRow == -1 ? nullptr : dataTypes.entry(fixedPointRow);
    if (!entry)
        return 1;
    if (entry->isDefaultFixedPoint)
        return 0;
    const int result = replaceFixedPointType(defaultFixedPointType);
    if (result != 0)
        return result;
    if (DataTypeEntry* restored = dataTypes.entry(fixedPointRow))
        restored->isDefaultFixedPoint = true;
    return 0;
}

int GeneralPage::replaceFixedPointType(ZtVariant* type)
{
    DataTypeEntry* old = dataTypes.entry(fixedPointRow);
    if (!old)
        return 1;
    vq::qel::String unused;
    QPixmap pixmap;
    SharedPixels pixels;
    const int result = makeTypeImageAndName(type, &unused, &pixmap, &pixels);
    if (result != 0)
        return result;
    // The row's picture changes only with its type.
    std::unique_ptr<DataTypeEntry> replacement(
        new DataTypeEntry(defaultFixedPointName, type, pixels, old->imageIndex, hostHelper()));
    replacement->isDefaultFixedPoint = old->isDefaultFixedPoint;
    imagePages->setImage(old->imageIndex, pixmap);
    dataTypes.replace(fixedPointRow, replacement.release());
    return 0;
}

} // namespace dialog
} // namespace variable
} // namespace vq
