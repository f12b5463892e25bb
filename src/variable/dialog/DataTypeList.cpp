#include "variable/dialog/DataTypeList.h"

#include "variable/ZTHelper.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/DataTypeEntry.h"
#include "variable/dialog/VariableTypeList.h"

#include <QStandardItemModel>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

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
    const int inModel = rows->rowCount();
    if (row >= inModel && row - inModel < pending.size())
        return itemEntry(pending.at(row - inModel));
    return rowEntry(rows, row);
}

DataTypeList::Batch::Batch(DataTypeList& batched)
    : list(batched)
{
    list.batching = true;
}

DataTypeList::Batch::~Batch()
{
    list.batching = false;
    list.flushPending();
}

void DataTypeList::flushPending() noexcept
{
    if (pending.isEmpty())
        return;
    QList<QStandardItem*> items;
    items.swap(pending);
    try {
        rows->invisibleRootItem()->appendRows(items);
    } catch (...) {
        // Rows that never reached the list take their entries with them.
        for (QStandardItem* item : items) {
            delete itemEntry(item);
            delete item;
        }
    }
}

ZtVariant* DataTypeList::dataType(int row) const
{
    DataTypeEntry* found = rowEntry(rows, row);
    return found ? found->type : nullptr;
}

int DataTypeList::sortByName()
{
    if (batching && rows->rowCount() == 0) {
        // Rows held back are sorted as the model sorts (a stable sort of the
        // display texts, compared case-sensitively), each text taken once.
        std::vector<std::pair<QString, QStandardItem*>> keyed;
        keyed.reserve(std::size_t(pending.size()));
        for (QStandardItem* item : pending)
            keyed.emplace_back(item->text(), item);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return a.first.compare(b.first, Qt::CaseSensitive) < 0;
        });
        int fixedPoint = -1;
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            pending[qsizetype(i)] = keyed[i].second;
            const DataTypeEntry* found = itemEntry(keyed[i].second);
            if (fixedPoint < 0 && found && found->isFixedPoint)
                fixedPoint = int(i);
        }
        return fixedPoint;
    }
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

    // The new row goes just before the last row, wherever that lies.
    const int inModel = rows->rowCount();
    const int count = inModel + int(pending.size());
    const int result = count > 0 ? count - 1 : 0;
    if (batching && result >= inModel) {
        pending.insert(result - inModel, item);
        return result;
    }
    if (count > 0)
        rows->insertRow(result, item);
    else
        rows->appendRow(item);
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
