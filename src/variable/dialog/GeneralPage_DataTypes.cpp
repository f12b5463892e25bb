// The General page's data-type list: the type folder, the rows with their
// entries and images, and the rule by which two types are the same row.
#include "variable/dialog/GeneralPage.h"

#include "hostlink/HostFunctions.h"
#include "variable/Configuration.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/DataTypeEntry.h"
#include "variable/dialog/FeatureCheck.h"
#include "variable/dialog/TypeImagePages.h"
#include "vq/qel/zt/HostText.h"
#include "vq/qel/zt/ZTErrorException.h"
#include "win/pathmap.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QStackedWidget>
#include <QStandardItemModel>

#include <algorithm>
#include <cstdint>
#include <new>

namespace vq {
namespace variable {
namespace dialog {

namespace host = vq::qel::zt::host;
using vq::qel::int32;
using vq::qel::String;

namespace {

// Numbers types without a name, for the life of the process.
int32 unnamedTypeCounter = 1;

// A folder link that leads back to the folder or one of its ancestors.
bool leadsBack(const QDir& folder, const QFileInfo& entry)
{
    if (!entry.isSymLink())
        return false;
    const QString target = entry.canonicalFilePath();
    const QString here = folder.canonicalPath();
    return target.isEmpty() || here == target || here.startsWith(target + QLatin1Char('/'));
}

} // namespace

void GeneralPage::loadDataTypes()
{
    ZTHelper* helper = hostHelper();
    HostPath path = host::FEmptyPath(nullptr);
    int result = helper && path ? helper->getResourceFolder(path) : 1;
    if (result == 0) {
        vq::qel::WString text;
        try {
            text = vq::qel::zt::pathToWText(&path, 1);
        } catch (const vq::qel::zt::ZTErrorException&) {
            result = 1;
        }
        host::FDestroyPath(&path);
        if (result == 0) {
            QDir folder(QString::fromStdString(win::toNativePath(text.data())));
            if (folder.cd(QStringLiteral("dialog/variable/types"))) {
                int fixedPoint = -1;
                {
                    DataTypeList::Batch batch(dataTypes);
                    scanTypeFolder(folder);
                    fixedPoint = dataTypes.sortByName();
                }
                if (fixedPoint >= 0)
                    fixedPointRow = fixedPoint;
            }
        }
    } else if (path) {
        host::FDestroyPath(&path);
    }

    dataTypes.appendLastRow(tr("From Custom Control..."));
}

void GeneralPage::scanTypeFolder(QDir& folder)
{
    const QFileInfoList entries = folder.entryInfoList();
    for (const QFileInfo& entry : entries) {
        const QString fileName = entry.fileName();
        if (entry.isDir()) {
            if (fileName == QLatin1String(".") || fileName == QLatin1String("..") || leadsBack(folder, entry))
                continue;
            QDir sub(entry.path());
            if (sub.cd(fileName))
                scanTypeFolder(sub);
            continue;
        }
        if (entry.suffix() != QLatin1String("ctl"))
            continue;
        const QByteArray narrow = toAnsi(QDir::toNativeSeparators(entry.absoluteFilePath()));
        const int row = addCustomControlType(String(narrow.constData()), false, nullptr);
        DataTypeEntry* added = dataTypes.entry(row);
        if (!added || !added->isFixedPoint)
            continue;
        added->isDefaultFixedPoint = true;
        defaultFixedPointName = added->name;
        if (defaultFixedPointType)
            host::ZtVariantDestroy(defaultFixedPointType);
        defaultFixedPointType = nullptr;
        if (host::ZtVariantCopy(added->type, &defaultFixedPointType) != 0)
            defaultFixedPointType = nullptr;
    }
}

int GeneralPage::addCustomControlType(const String& path, bool check, bool* ok)
{
    ZTHelper* helper = hostHelper();
    if (!helper)
        return -1;
    ZtVariant* type = nullptr;
    HostTextHandle label = nullptr;
    if (helper->loadControlType(path.c_str(), &type, &label) != 0) {
        // Whatever a failing helper handed out anyway is not kept.
        if (label)
            host::DSDisposeHandle(label);
        if (type)
            host::ZtVariantDestroy(type);
        return -1;
    }

    // The row's name now; its picture when the row is first shown.
    String name;
    makeTypeName(type, &name);
    if (label) {
        const char* first = nullptr;
        const char* last = nullptr;
        if (vq::qel::zt::handleText(label, &first, &last))
            name = vq::qel::zt::textFromHandle(label);
        host::DSDisposeHandle(label);
    }

    const int row = addDataTypeRow(name, type, QPixmap(), SharedPixels(), check, ok, true);
    if (type)
        host::ZtVariantDestroy(type);
    return row;
}

int GeneralPage::makeTypeImageAndName(ZtVariant* type, String* name, QPixmap* pixmap, SharedPixels* pixels)
{
    makeTypeImage(type, pixmap, pixels);
    makeTypeName(type, name);
    return 0;
}

void GeneralPage::fetchTypeImage(DataTypeEntry& entry)
{
    QPixmap pixmap;
    SharedPixels pixels;
    try {
        makeTypeImage(entry.type, &pixmap, &pixels);
    } catch (const vq::qel::exception::Exception&) {
        // A host that cannot answer leaves the row without a picture: the
        // picture is handed out only once the host has answered.
    }
    entry.pixels = pixels;
    imagePages->setImage(entry.imageIndex, pixmap);
}

void GeneralPage::makeTypeImage(ZtVariant* type, QPixmap* pixmap, SharedPixels* pixels)
{
    ZTHelper* helper = hostHelper();
    if (helper && !helper->isRuntimeHost()) {
        int depth = 0;
        std::uint8_t* bytes = nullptr;
        int width = 0;
        int height = 0;
        if (helper->getTypeImage(type, &depth, &bytes, &width, &height) != 0) {
            // A failing helper may still have handed out a buffer.
            host::DSDisposePtr(bytes);
            pixels->reset();
        } else {
            const TypeImage image = typeImages.image(depth, bytes, width, height);
            host::DSDisposePtr(bytes);
            *pixels = image.pixels;
            *pixmap = image.pixmap;
        }
    }
}

void GeneralPage::makeTypeName(ZtVariant* type, String* name)
{
    ZTHelper* helper = hostHelper();
    char* text = nullptr;
    if (helper)
        helper->getTypeInfo(type, nullptr, nullptr, &text);
    *name = text ? String(text) : String();
    host::DSDisposePtr(text);

    if (name->length() == 0) {
        const int32 n = unnamedTypeCounter++;
        const QString filled = QObject::tr("Unnamed Type %1").arg(n, 0, 10, QLatin1Char(' '));
        *name = String(toAnsi(filled).constData());
    }
}

int GeneralPage::addDataTypeRow(const String& name, ZtVariant* type, const QPixmap& pixmap, const SharedPixels& pixels,
                                bool check, bool* ok, bool pictureLater)
{
    bool rejected = false;
    if (check && workingCopy) {
        for (Feature* feature : workingCopy->getFeatures()) {
            if (!supportsDataType(feature, type, workingCopy.get())) {
                rejected = true;
                break;
            }
        }
    }
    if (ok)
        *ok = !rejected;
    if (rejected)
        return -1;
    if (check) {
        const int existing = findDataTypeRow(type);
        if (existing >= 0)
            return existing;
    }

    const bool wasBlocked = dataTypeCombo->blockSignals(true);
    const int imageIndex = pictureLater ? imagePages->addAwaitingPicture() : imagePages->add(pixmap);

    const int result = dataTypes.insert(name, type, pixels, imageIndex, hostHelper());
    dataTypeCombo->blockSignals(wasBlocked);
    return result;
}

int GeneralPage::findDataTypeRow(ZtVariant* type)
{
    return dataTypes.find(type, hostHelper());
}

} // namespace dialog
} // namespace variable
} // namespace vq
