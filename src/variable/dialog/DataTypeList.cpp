#include "variable/dialog/DataTypeList.h"

#include "variable/ZTHelper.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/DataTypeEntry.h"
#include "variable/dialog/VariableTypeList.h"

#include <QStandardItemModel>

#include <cstdint>

namespace vq {
namespace variable {
namespace dialog {

namespace {

QVariant entryData(DataTypeEntry* entry)
{
    return QVariant::fromValue<quint64>(quint64(reinterpret_cast<std::uintptr_t>(entry)));
}

} // namespace

DataTypeEntry* DataTypeList::entry(int row) const
{
    return rowEntry(rows, row);
}

ZtVariant* DataTypeList::dataType(int row) const
{
    DataTypeEntry* found = rowEntry(rows, row);
    return found ? found->type : nullptr;
}

int DataTypeList::sortByName()
{
    rows->sort(0, Qt::AscendingOrder);
    for (int row = 0; row < rows->rowCount(); ++row) {
        DataTypeEntry* found = rowEntry(rows, row);
        if (found && found->isFixedPoint)
            return row;
    }
    return -1;
}

void DataTypeList::appendLastRow(const QString& text)
{
    auto* last = new QStandardItem(text);
    last->setData(QVariant::fromValue<quint64>(0), kRowDataRole);
    rows->appendRow(last);
}

int DataTypeList::insert(const vq::qel::String& name, ZtVariant* type, const SharedPixels& pixels, int imageIndex,
                         ZTHelper* helper)
{
    auto* item = new QStandardItem(fromAnsi(name.c_str()));
    item->setEnabled(true);
    auto* made = new DataTypeEntry(name, type, pixels, imageIndex, helper);
    item->setData(entryData(made), kRowDataRole);
    item->setToolTip(item->text());

    int result = 0;
    const int count = rows->rowCount();
    if (count > 0) {
        rows->insertRow(count - 1, item);
        result = count - 1;
    } else {
        rows->appendRow(item);
    }
    return result;
}

void DataTypeList::replace(int row, DataTypeEntry* replacement)
{
    DataTypeEntry* old = rowEntry(rows, row);
    rows->item(row)->setData(entryData(replacement), kRowDataRole);
    delete old;
}

int DataTypeList::find(ZtVariant* type, ZTHelper* helper) const
{
    if (rows->rowCount() == 0)
        return -1;
    if (!helper)
        return -1;
    const bool bitField = classifyType(helper, type).isBitField;
    for (int row = 0; row < rows->rowCount(); ++row) {
        DataTypeEntry* found = rowEntry(rows, row);
        if (!found)
            continue;
        if (helper->compareTypes(found->type, type) == 0 && found->isBitField == bitField)
            return row;
    }
    return -1;
}

void DataTypeList::destroyEntries() noexcept
{
    if (!rows)
        return;
    for (int row = 0; row < rows->rowCount(); ++row) {
        DataTypeEntry* found = rowEntry(rows, row);
        if (!found)
            continue;
        rows->item(row)->setData(QVariant::fromValue<quint64>(0), kRowDataRole);
        delete found;
    }
}

} // namespace dialog
} // namespace variable
} // namespace vq
