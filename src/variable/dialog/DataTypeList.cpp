/*
 * Keeps the General page's data-type rows in a QStandardItemModel. Each row's item carries its
 * DataTypeEntry's address under kRowDataRole, and a row added by appendLastRow holds none; new
 * rows always go before the current last row. While a Batch is open, a row that would land at or
 * past the end of the model waits in pending instead. Pending rows can be sorted there, and commit
 * appends them all in one appendRows; a Batch destroyed without commit deletes them along with
 * their entries. Rows own their entries: replace, destroyEntries and the pending cleanup delete
 * them. entry numbers the pending rows after the model's rows.
 */
#include "variable/dialog/DataTypeList.h"

#include "variable/ZTHelper.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/DataTypeEntry.h"
#include "variable/dialog/VariableTypeList.h"

#include <QStandardItemModel>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vq {
namespace variable {
namespace dialog {

namespace {

QVariant entryData(DataTypeEntry* entry)
{
    // The address is stored as an unsigned 64-bit number so it fits any pointer width; itemEntry
    // and setData read it back the same way.
    return QVariant::fromValue<quint64>(quint64(reinterpret_cast<std::uintptr_t>(entry)));
}

// A row's item keeps its entry beside its text, and its tip is its text until
// another tip is set: a list of thousands of rows stores nothing more per row,
// and checking every row against the page's features changes nothing until
// a row's state does.
class DataTypeItem final : public QStandardItem {
public:
    // A distinct type lets entryOf read the field directly instead of going through a QVariant.
    static constexpr int kType = QStandardItem::UserType + 1;

    DataTypeItem(const QString& text, DataTypeEntry* entry)
        : QStandardItem(text)
        , entry_(entry)
    {
    }

    int type() const override { return kType; }
    DataTypeEntry* entry() const { return entry_; }

    // Back to its text as its tip, telling the views only if that changes it.
    void dropOwnTip()
    {
        // With no tip of its own there is nothing to drop, so no dataChanged is sent.
        if (!ownTip_)
            return;
        ownTip_ = false;
        // Clearing the role in the base tells the views, because the derived tip now differs.
        QStandardItem::setData(QVariant(), Qt::ToolTipRole);
    }

    QVariant data(int role) const override
    {
        // Answered from the field, never from the base's stored roles.
        if (role == kRowDataRole)
            return entryData(entry_);
        if (role == Qt::ToolTipRole && !ownTip_)
            return QStandardItem::data(Qt::DisplayRole);
        return QStandardItem::data(role);
    }

    void setData(const QVariant& value, int role) override
    {
        if (role == kRowDataRole) {
            // Uses the same encoding as entryData; a zero gives a null entry.
            auto* entry = reinterpret_cast<DataTypeEntry*>(static_cast<std::uintptr_t>(value.toULongLong()));
            if (entry != entry_) {
                entry_ = entry;
                emitDataChanged();
            }
            return;
        }
        if (role == Qt::ToolTipRole) {
            // Setting the tip to nothing, or to the row's own text, goes back to the derived tip;
            // for example, setToolTip("int32") on a row with the text "int32" leaves ownTip_ false
            // and stores nothing.
            if (!value.isValid() || value == QStandardItem::data(Qt::DisplayRole)) {
                dropOwnTip();
                return;
            }
            // A real tip is marked as the row's own, then stored by the base below.
            ownTip_ = true;
        }
        QStandardItem::setData(value, role);
    }

private:
    DataTypeEntry* entry_;
    bool ownTip_ = false;
};

DataTypeEntry* entryOf(const QStandardItem* item)
{
    if (item && item->type() == DataTypeItem::kType)
        return static_cast<const DataTypeItem*>(item)->entry();
    // Items of other types, such as the plain row from appendLastRow, are read through their data.
    return itemEntry(item);
}

} // namespace

DataTypeEntry* DataTypeList::entry(int row) const
{
    const int inModel = rows->rowCount();
    // With 3 rows in the model and 2 pending, row 4 is pending.at(1).
    if (row >= inModel && row - inModel < pending.size())
        return entryOf(pending.at(row - inModel));
    if (row < 0 || row >= inModel)
        return nullptr;
    return entryOf(rows->item(row));
}

QStandardItem* DataTypeList::resetRow(int row)
{
    QStandardItem* item = rows->item(row);
    if (!item)
        return nullptr;
    // Both branches make the tip the row's text, and the DataTypeItem branch stores nothing to do
    // it.
    if (item->type() == DataTypeItem::kType)
        static_cast<DataTypeItem*>(item)->dropOwnTip();
    else
        item->setToolTip(item->text());
    // The first store of a row's flags tells every view, changed or not.
    if (!item->isEnabled())
        item->setEnabled(true);
    return item;
}

DataTypeList::Batch::Batch(DataTypeList& batched)
    : list(batched)
{
    // Turns pending on for add until commit or destruction.
    list.batching = true;
}

DataTypeList::Batch::~Batch()
{
    // After commit pending is empty, so this does nothing; without commit it discards the held
    // rows.
    list.batching = false;
    list.dropPending();
}

void DataTypeList::Batch::commit()
{
    // Cleared first, so a row added after commit goes straight to the model.
    list.batching = false;
    list.flushPending();
}

void DataTypeList::flushPending()
{
    if (pending.isEmpty())
        return;
    try {
        // One call gives the views one insertion for the whole batch.
        rows->invisibleRootItem()->appendRows(pending);
        pending.clear();
    } catch (...) {
        // Rows that never reached the list take their entries with them; the
        // list is not left short without telling anyone.
        QList<QStandardItem*> items;
        items.swap(pending);
        for (QStandardItem* item : items) {
            // An item the model already took is owned by it, so it is not deleted here.
            if (item->model())
                continue; // the model took it
            delete itemEntry(item);
            delete item;
        }
        throw;
    }
}

void DataTypeList::dropPending() noexcept
{
    QList<QStandardItem*> items;
    items.swap(pending);
    for (QStandardItem* item : items) {
        delete itemEntry(item);
        delete item;
    }
}

ZtVariant* DataTypeList::dataType(int row) const
{
    // Reads the model only, so pending rows give null.
    DataTypeEntry* found = rowEntry(rows, row);
    return found ? found->type : nullptr;
}

int DataTypeList::sortByName()
{
    // Only when every row is still pending; otherwise just the model's rows are sorted and pending
    // rows keep their order.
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
            // The model is empty, so a pending index equals the row that entry() reports.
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
    // No row holds a fixed-point entry.
    return -1;
}

void DataTypeList::appendLastRow(const QString& text)
{
    auto* last = new QStandardItem(text);
    // Zero means no entry, so entry and dataType give null for this row.
    last->setData(QVariant::fromValue<quint64>(0), kRowDataRole);
    rows->appendRow(last);
}

int DataTypeList::insert(const vq::qel::String& name, ZtVariant* type, const SharedPixels& pixels, int imageIndex,
                         ZTHelper* helper)
{
    // If the entry's constructor throws, nothing is added.
    return add(name, new DataTypeEntry(name, type, pixels, imageIndex, helper));
}

int DataTypeList::adopt(const vq::qel::String& name, ZtVariant** type, const SharedPixels& pixels, int imageIndex,
                        ZTHelper* helper)
{
    return add(name, new DataTypeEntry(name, DataTypeEntry::Adopt{type}, pixels, imageIndex, helper));
}

int DataTypeList::add(const vq::qel::String& name, DataTypeEntry* made)
{
    // Both owners hold until the row is in place, so an exception from fromAnsi or the insert
    // frees them.
    std::unique_ptr<DataTypeEntry> entry(made);
    auto item = std::make_unique<DataTypeItem>(fromAnsi(name.c_str()), made);

    // The new row goes just before the last row, wherever that lies.
    const int inModel = rows->rowCount();
    const int count = inModel + int(pending.size());
    // With 5 rows and none pending the result is 4, just before the last row; an empty list gives
    // 0 and appends; in a batch with the model empty and 3 pending the result is 2, before the
    // last pending row.
    const int result = count > 0 ? count - 1 : 0;
    if (batching && result >= inModel)
        pending.insert(result - inModel, item.get());
    else if (count > 0)
        rows->insertRow(result, item.get());
    else
        rows->appendRow(item.get());
    // Released only once the model or pending owns the item.
    item.release();
    entry.release();
    return result;
}

// The row must exist; the new address is stored before the old entry is deleted, so the row never
// points at a freed entry.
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
    // The searched type is classified the same way the entries were, so a type that compareTypes
    // calls equal still matches only a row with the same bit-field mark.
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
        // Cleared before the delete, so a later read of the row finds null rather than a freed
        // entry; the rows themselves stay.
        rows->item(row)->setData(QVariant::fromValue<quint64>(0), kRowDataRole);
        delete found;
    }
}

} // namespace dialog
} // namespace variable
} // namespace vq
