#pragma once
// The record behind one row of the General page's data-type list, and the
// rules that classify a data type as fixed point or bit field.
#include "variable/HostTypes.h"
#include "variable/dialog/TypeImageCache.h"
#include "vq/qel/String.h"
#include "vq/qel/Types.h"

class QStandardItem;
class QStandardItemModel;

namespace vq {
namespace variable {
namespace dialog {

// Made on the ordinary heap and owned by its row. Deleting the entry destroys
// its type (ZtVariantDestroy); its pixels are shared with entries of the same picture.
struct DataTypeEntry {
    // Copies the name and the type, then classifies its own copy with the
    // host helper: fixed point, else bit field.
    DataTypeEntry(const vq::qel::String& name, ZtVariant* type, SharedPixels pixels, int imageIndex,
                  ZTHelper* helper);
    // Takes *type itself, without a copy, and clears *type: a type just
    // loaded for the row is not copied and destroyed again.
    struct Adopt {
        ZtVariant** type;
    };
    DataTypeEntry(const vq::qel::String& name, Adopt adopted, SharedPixels pixels, int imageIndex,
                  ZTHelper* helper);
    ~DataTypeEntry();
    DataTypeEntry(const DataTypeEntry&) = delete;
    DataTypeEntry& operator=(const DataTypeEntry&) = delete;

    vq::qel::String name;
    ZtVariant* type = nullptr;
    SharedPixels pixels;
    vq::qel::int32 imageIndex = 0;
    bool isFixedPoint = false;
    bool isBitField = false;
    bool isDefaultFixedPoint = false;

private:
    void classify(ZTHelper* helper);
};

// The host helper answers kind 15 for the type.
bool isFixedPointType(ZTHelper* helper, ZtVariant* type);
// The type carries the attribute "VQ_VARIABLE_QEL_BITFIELD" (its value is not looked at).
bool isBitFieldType(ZtVariant* type);

// How an entry classifies its type: fixed point first, bit field only when
// not fixed point. Every search for a type's row classifies the same way, so
// a type always finds the row made from it.
struct TypeClass {
    bool isFixedPoint = false;
    bool isBitField = false;
};
TypeClass classifyType(ZTHelper* helper, ZtVariant* type);

// The entry of a data-type row (item data role kRowDataRole); null for a row without
// one and for a row that does not exist.
DataTypeEntry* rowEntry(const QStandardItemModel* model, int row);
// The entry an item of a data-type row holds, in a model or not yet; null for none.
DataTypeEntry* itemEntry(const QStandardItem* item);

} // namespace dialog
} // namespace variable
} // namespace vq
