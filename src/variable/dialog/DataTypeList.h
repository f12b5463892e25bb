#pragma once
// The rows of the General page's data-type list and the entries behind them:
// one row per data type, sorted by name, and a last row without an entry
// through which the user picks a custom control.
#include "variable/HostTypes.h"
#include "variable/dialog/TypeImageCache.h"
#include "vq/qel/String.h"
#include "vq/qel/Types.h"

#include <QList>

class QStandardItem;
class QStandardItemModel;
class QString;

namespace vq {
namespace variable {
namespace dialog {

struct DataTypeEntry;

class DataTypeList {
public:
    // The rows; borrowed, owned by the combo box that shows them.
    void setRows(QStandardItemModel* model) { rows = model; }

    // The entry of the row; null for a row without one or no row.
    DataTypeEntry* entry(int row) const;
    // The type of the row's entry; null for a row without one or no row.
    ZtVariant* dataType(int row) const;
    // Makes the row enabled with its text as its tip again; its item, null for no row.
    QStandardItem* resetRow(int row);

    // Sorts the rows by name; the first fixed-point row afterwards, or -1.
    int sortByName();
    // Appends the row without an entry that always stays last.
    void appendLastRow(const QString& text);
    // A row for a new entry, just before the last row when there is one; its row.
    int insert(const vq::qel::String& name, ZtVariant* type, const SharedPixels& pixels, int imageIndex,
               ZTHelper* helper);
    // As insert, but the entry takes the type itself and clears *type; on
    // failure *type is left to the caller.
    int adopt(const vq::qel::String& name, ZtVariant** type, const SharedPixels& pixels, int imageIndex,
              ZTHelper* helper);
    // Puts the replacement behind the row and deletes the entry it held.
    void replace(int row, DataTypeEntry* replacement);
    // The row made from this type: the host calls the types equal and both
    // classify alike as bit field; -1 when none.
    int find(ZtVariant* type, ZTHelper* helper) const;
    // Frees the entry of every row (the page's destructor's part).
    void destroyEntries() noexcept;

    // While a batch lives, rows that insert adds after the existing ones are
    // held back and reach the model together when it ends: a type folder of
    // thousands of controls costs the list and its views one update. Only
    // insert, entry and sortByName may be used meanwhile. commit() hands the
    // rows to the model; a batch that ends without it (an exception on the
    // way) drops the rows held back, with their entries.
    class Batch {
    public:
        explicit Batch(DataTypeList& list);
        ~Batch();
        // Failing, the rows held back are dropped and the failure passes on.
        void commit();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        DataTypeList& list;
    };

private:
    // Takes the entry: on failure it is deleted.
    int add(const vq::qel::String& name, DataTypeEntry* entry);
    void flushPending();
    void dropPending() noexcept;

    QStandardItemModel* rows = nullptr;
    bool batching = false;
    QList<QStandardItem*> pending;
};

} // namespace dialog
} // namespace variable
} // namespace vq
