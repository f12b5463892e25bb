// The General page's data-type list: the type folder, the rows with their
// entries and images, and the rule by which two types are the same row.
#include "variable/dialog/GeneralPage.h"

#include "hostlink/HostFunctions.h"
#include "variable/Configuration.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/DataTypeEntry.h"
#include "variable/dialog/FeatureCheck.h"
#include "variable/dialog/HostMemory.h"
#include "variable/dialog/TypeImagePages.h"
#include "vq/qel/osdep/OSException.h"
#include "vq/qel/zt/HostText.h"
#include "vq/qel/zt/ZTErrorException.h"
#include "win/pathmap.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QStackedWidget>
#include <QStandardItemModel>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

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

struct FolderEntry {
    QString key;
    QString name;
    QFileInfo info;
};

// A folder's entries as a QDir lists them by default (all but hidden ones, by
// name with case ignored), each name lowercased once for the sort rather than
// in every comparison; names alike but for case keep one fixed order.
std::vector<FolderEntry> sortedEntries(const QDir& folder)
{
    std::vector<FolderEntry> entries;
    QDirIterator it(folder);
    while (it.hasNext()) {
        QFileInfo info = it.nextFileInfo();
        QString name = info.fileName();
        QString key = name.toLower();
        entries.push_back(FolderEntry{std::move(key), std::move(name), std::move(info)});
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const int byKey = a.key.compare(b.key);
        return byKey != 0 ? byKey < 0 : a.name.compare(b.name) < 0;
    });
    return entries;
}

} // namespace

void GeneralPage::loadDataTypes()
{
    ZTHelper* helper = hostHelper();
    vq::qel::WString text;
    bool found = false;
    {
        vq::qel::zt::HostPathGuard path(host::FEmptyPath(nullptr));
        if (helper && path && helper->getResourceFolder(path.get()) == 0) {
            try {
                text = vq::qel::zt::pathToWText(&path.get(), 1);
                found = true;
            } catch (const vq::qel::zt::ZTErrorException&) {
                // A folder the host cannot name is a missing folder,
            } catch (const vq::qel::osdep::OSException&) {
                // and so is one whose name the platform cannot convert.
            }
        }
    }
    if (found) {
        QDir folder(QString::fromStdString(win::toNativePath(text.data())));
        if (folder.cd(QStringLiteral("dialog/variable/types"))) {
            DataTypeList::Batch batch(dataTypes);
            scanTypeFolder(folder);
            const int fixedPoint = dataTypes.sortByName();
            batch.commit();
            if (fixedPoint >= 0)
                fixedPointRow = fixedPoint;
        }
    }

    dataTypes.appendLastRow(tr("From Custom Control..."));
}

void GeneralPage::scanTypeFolder(QDir& folder)
{
    // A file's path is the folder's absolute path, converted once, and its name.
    QByteArray folderPath;
    for (const FolderEntry& listed : sortedEntries(folder)) {
        const QFileInfo& entry = listed.info;
        const QString& fileName = listed.name;
        if (entry.isDir()) {
            if (fileName == QLatin1String(".") || fileName == QLatin1String("..") || leadsBack(folder, entry))
                continue;
            QDir sub(entry.path());
            if (sub.cd(fileName))
                scanTypeFolder(sub);
            continue;
        }
        if (!fileName.endsWith(QLatin1String(".ctl")))
            continue;
        if (folderPath.isEmpty()) {
            QString absolute = QDir::toNativeSeparators(folder.absolutePath());
            if (!absolute.endsWith(QDir::separator()))
                absolute += QDir::separator();
            folderPath = toAnsi(absolute);
        }
        const int row = addCustomControlType(joinAnsi(folderPath, fileName), false, nullptr);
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
    // What the host hands out is given back on every way out, unless a row takes the type.
    struct Loaded {
        ZtVariant* type = nullptr;
        HostTextHandle label = nullptr;
        ~Loaded()
        {
            try {
                if (label)
                    host::DSDisposeHandle(label);
                if (type)
                    host::ZtVariantDestroy(type);
            } catch (...) {
                // A host that cannot take them back keeps them.
            }
        }
    } loaded;
    if (helper->loadControlType(path.c_str(), &loaded.type, &loaded.label) != 0)
        return -1;

    // The row's name now, its label's text where it has one; its picture
    // when the row is first shown.
    const char* first = nullptr;
    const char* last = nullptr;
    const bool labelled = loaded.label && vq::qel::zt::handleText(loaded.label, &first, &last);
    String name;
    makeTypeName(loaded.type, labelled ? nullptr : &name);
    if (labelled)
        String(first, last).swap(name);
    return addDataTypeRow(name, loaded.type, QPixmap(), SharedPixels(), check, ok, &loaded.type);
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
        const int result = helper->getTypeImage(type, &depth, &bytes, &width, &height);
        // The host's buffer goes back on every way out, also when a failing
        // helper handed one out or the picture cannot be made.
        HostPtrGuard buffer(bytes);
        if (result != 0) {
            pixels->reset();
        } else {
            const TypeImage image = typeImages.image(depth, bytes, width, height);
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
    const bool unnamed = !text || !*text;
    {
        // The host's text goes back also when copying it fails.
        HostPtrGuard guard(text);
        if (name)
            *name = unnamed ? String() : String(text);
    }

    // A type without a name uses up a number even where a label names its row.
    if (unnamed) {
        const int32 n = unnamedTypeCounter++;
        if (name) {
            const QString filled = QObject::tr("Unnamed Type %1").arg(n, 0, 10, QLatin1Char(' '));
            *name = String(toAnsi(filled).constData());
        }
    }
}

int GeneralPage::addDataTypeRow(const String& name, ZtVariant* type, const QPixmap& pixmap, const SharedPixels& pixels,
                                bool check, bool* ok, ZtVariant** loaded)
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
    const int imageIndex = loaded ? imagePages->addAwaitingPicture() : imagePages->add(pixmap);

    const int result = loaded ? dataTypes.adopt(name, loaded, pixels, imageIndex, hostHelper())
                              : dataTypes.insert(name, type, pixels, imageIndex, hostHelper());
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
