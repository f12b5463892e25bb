// The General page's fixed-point row: running the host program that
// configures a fixed-point type, and keeping the row's type in step with the
// working copy.
#include "variable/dialog/GeneralPage.h"

#include "hostlink/CInterfaceReference.h"
#include "hostlink/HostFunctions.h"
#include "variable/Configuration.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/DataTypeEntry.h"
#include "variable/dialog/PageContainer.h"
#include "vq/qel/zt/HostText.h"
#include "vq/qel/zt/ZTErrorException.h"

#include <QComboBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPixmap>
#include <QStackedWidget>
#include <QStandardItemModel>

#include <cstdint>
#include <cstring>
#include <string>

namespace vq {
namespace variable {
namespace dialog {

namespace host = vq::qel::zt::host;
using vq::qel::int32;

namespace {

// Not a host code: the host handed out no path to fill.
constexpr int32 kNoHostPath = 2;

void appendName(HostPath path, const char* name)
{
    std::basic_string<std::uint8_t> text;
    text.push_back(std::uint8_t(std::strlen(name)));
    text.append(reinterpret_cast<const std::uint8_t*>(name), std::strlen(name));
    host::FAppendName(path, text.c_str());
}

template <class T>
T readAt(const unsigned char* block, std::size_t offset)
{
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

void writeWord(unsigned char* block, std::size_t offset, std::int32_t value)
{
    std::memcpy(block + offset, &value, sizeof value);
}

// Puts the owner-window setting back whatever the run did.
class OwnerWindowRestore {
public:
    OwnerWindowRestore(vq::qel::zt::CInterfaceFunctionTable* functions, std::uint32_t setting)
        : table(functions), saved(setting)
    {
    }
    ~OwnerWindowRestore() { table->setSetting()(0, vq::qel::zt::ownerWindowSetting, &saved, 0); }

private:
    vq::qel::zt::CInterfaceFunctionTable* table;
    std::uint32_t saved;
};

} // namespace

void GeneralPage::configureFXP(bool)
{
    int32 code = 0;
    ZTHelper* helper = hostHelper();
    HostPath path = host::FEmptyPath(nullptr);
    if (!helper || !path) {
        code = kNoHostPath;
    } else if (auto* helper2 = dynamic_cast<ZTHelper2*>(helper)) {
        code = helper2->getDialogFolder(path);
        if (code == 0)
            appendName(path, "variable");
    } else {
        code = helper->getResourceFolder(path);
        if (code == 0) {
            appendName(path, "dialog");
            appendName(path, "variable");
            appendName(path, "types");
        }
    }

    if (code == 0) {
        appendName(path, "ConfigureFXP.zv");
        try {
            const bool runtimeHost = helper->isRuntimeHost();
            vq::qel::zt::CInterfaceReference reference(vq::qel::zt::pathToWText(&path, 1), runtimeHost);
            vq::qel::zt::CInterfaceFunctionTable* table = vq::qel::zt::cInterfaceFunctionTable(runtimeHost);
            if (!table)
                table = reference.getTable();

            std::uint32_t savedOwner = 0;
            table->getSetting()(0, vq::qel::zt::ownerWindowSetting, &savedOwner, 0);
            QWidget* window = container ? container->window() : nullptr;
            std::uint32_t owner = window ? std::uint32_t(window->winId() & 0xFFFFFFFFu) : 0;
            table->setSetting()(0, vq::qel::zt::ownerWindowSetting, &owner, 0);
            OwnerWindowRestore restore(table, savedOwner);

            unsigned char* block = reference.getParameters();

            ZtVariant* input = nullptr;
            if (ZtVariant* selected = rowDataType(dataTypeCombo->currentIndex()))
                host::ZtVariantCopy(selected, &input);
            writeWord(block, 0xB8, 0);
            if (auto* slot = readAt<ZtVariant**>(block, 0xB0))
                *slot = input;
            else if (input)
                host::ZtVariantDestroy(input);

            bool keyValueFlag = false;
            if (workingCopy)
                workingCopy->getFlag(vq::qel::String("Industrial:KVD"), &keyValueFlag);
            writeWord(block, 0xA8, 0);
            if (auto* flagSlot = readAt<std::uint8_t*>(block, 0xA0))
                *flagSlot = keyValueFlag ? 0 : 1;

            code = table->runUnit()(reference.getUnit(), 0, 0, 0);
            if (code == 0) {
                const auto* record = readAt<const unsigned char*>(block, 0x00);
                unsigned char error[16] = {};
                if (record)
                    std::memcpy(error, record, sizeof error);
                if (record && error[0] != 0) {
                    std::memcpy(&code, error + 4, sizeof code);
                } else {
                    const auto* accepted = readAt<const std::uint8_t*>(block, 0x20);
                    if (accepted && *accepted == 1) {
                        ZtVariant* configured = nullptr;
                        if (auto* resultSlot = readAt<ZtVariant**>(block, 0x30)) {
                            if (host::ZtVariantCopy(*resultSlot, &configured) != 0)
                                configured = nullptr;
                        }
                        if (configured) {
                            if (fixedPointRow != -1)
                                code = replaceFixedPointType(configured);
                            host::ZtVariantDestroy(configured);
                        }
                    }
                }
            }
        } catch (const vq::qel::zt::ZTErrorException& e) {
            code = e.getErrorCode();
        } catch (const vq::qel::exception::Exception& e) {
            code = e.getErrorCode() ? e.getErrorCode() : kNoHostPath;
        } catch (...) {
            code = kNoHostPath;
        }
    }

    if (path)
        host::FDestroyPath(&path);
    if (code != 0)
        showHostError(code);
}

int GeneralPage::backupDefaultFixedPoint()
{
    DataTypeEntry* entry = fixedPointRow == -1 ? nullptr : rowEntry(dataTypeModel, fixedPointRow);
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
    DataTypeEntry* entry = fixedPointRow == -1 ? nullptr : rowEntry(dataTypeModel, fixedPointRow);
    if (!entry)
        return 1;
    if (entry->isDefaultFixedPoint)
        return 0;
    const int result = replaceFixedPointType(defaultFixedPointType);
    if (result != 0)
        return result;
    if (DataTypeEntry* restored = rowEntry(dataTypeModel, fixedPointRow))
        restored->isDefaultFixedPoint = true;
    return 0;
}

int GeneralPage::replaceFixedPointType(ZtVariant* type)
{
    DataTypeEntry* old = rowEntry(dataTypeModel, fixedPointRow);
    if (!old)
        return 1;
    vq::qel::String unused;
    QPixmap pixmap;
    int32* pixels = nullptr;
    const int result = makeTypeImageAndName(type, &unused, &pixmap, &pixels);
    if (result != 0) {
        delete[] pixels;
        return result;
    }
    if (QGraphicsPixmapItem* item = typeImageItem(imageStack, old->imageIndex))
        item->setPixmap(pixmap);

    auto* replacement = new DataTypeEntry(defaultFixedPointName, type, pixels, old->imageIndex, hostHelper());
    replacement->isDefaultFixedPoint = old->isDefaultFixedPoint;
    dataTypeModel->item(fixedPointRow)
        ->setData(QVariant::fromValue<quint64>(quint64(reinterpret_cast<std::uintptr_t>(replacement))),
                  kRowDataRole);
    delete old;
    return 0;
}

} // namespace dialog
} // namespace variable
} // namespace vq
