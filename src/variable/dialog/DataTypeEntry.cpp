/*
 * Makes the entries behind the rows of the data-type list and decides how each type is classified.
 * Each entry owns one host type, either copied or adopted, and classifies it once with
 * classifyType: fixed point is tested first, and bit field only when the type is not fixed point.
 * The destructor destroys the type. rowEntry and itemEntry read an entry back from the address
 * that an item stores under kRowDataRole; a missing row, a missing item or a stored zero gives
 * null.
 */
#include "variable/dialog/DataTypeEntry.h"

#include "hostlink/HostFunctions.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/GeneralPage.h"
#include "vq/qel/zt/ZTErrorException.h"

#include <QStandardItemModel>

#include <cstdint>

namespace vq {
namespace variable {
namespace dialog {

namespace host = vq::qel::zt::host;

namespace {
// Length-prefixed: one length byte, then the characters.
const std::uint8_t kBitFieldName[] = "\x18VQ_VARIABLE_QEL_BITFIELD";
static_assert(sizeof(kBitFieldName) == 26, "length byte, 24 characters, terminator");
} // namespace

bool isFixedPointType(ZTHelper* helper, ZtVariant* type)
{
    // Without a helper no type counts as fixed point, so classifyType goes on to the bit-field
    // test.
    if (!helper)
        return false;
    // Starts at a value other than 15, so a call that leaves kind unset never counts as fixed
    // point.
    int kind = 14;
    return helper->getTypeInfo(type, &kind, nullptr, nullptr) == 0 && kind == 15;
}

bool isBitFieldType(ZtVariant* type)
{
    std::uint32_t value = 0;
    // Passes the address of the type pointer; only the call's success matters, and the value it
    // reads is dropped.
    return host::ZtVariantPStrGetUI32Attr(&type, kBitFieldName, &value) == 0;
}

TypeClass classifyType(ZTHelper* helper, ZtVariant* type)
{
    TypeClass result;
    // A null type keeps both flags false.
    if (!type)
        return result;
    result.isFixedPoint = isFixedPointType(helper, type);
    // A fixed-point type is never also marked as a bit field.
    if (!result.isFixedPoint)
        result.isBitField = isBitFieldType(type);
    return result;
}

DataTypeEntry::DataTypeEntry(const vq::qel::String& entryName, ZtVariant* source, SharedPixels entryPixels,
                             int index, ZTHelper* helper)
    : name(entryName)
    , pixels(std::move(entryPixels))
    , imageIndex(index)
{
    // An entry without its type would put none in the configuration when chosen.
    if (source) {
        // A nonzero code is a host failure: the member is cleared and the code is thrown.
        if (const int code = host::ZtVariantCopy(source, &type)) {
            type = nullptr;
            throw vq::qel::zt::ZTErrorException(code);
        }
    }
    // A classification failure destroys the copy made just above before rethrowing.
    try {
        classify(helper);
    } catch (...) {
        // No destructor runs for an entry that was never made.
        if (type)
            host::ZtVariantDestroy(type);
        throw;
    }
}

DataTypeEntry::DataTypeEntry(const vq::qel::String& entryName, Adopt adopted, SharedPixels entryPixels, int index,
                             ZTHelper* helper)
    : name(entryName)
    , pixels(std::move(entryPixels))
    , imageIndex(index)
{
    // *adopted.type is cleared only after classify succeeds; if classify throws, the caller still
    // holds the type and must destroy it.
    type = *adopted.type;
    // An entry that is never made leaves the type with the caller.
    classify(helper);
    *adopted.type = nullptr;
}

void DataTypeEntry::classify(ZTHelper* helper)
{
    const TypeClass kind = classifyType(helper, type);
    isFixedPoint = kind.isFixedPoint;
    isBitField = kind.isBitField;
}

DataTypeEntry* rowEntry(const QStandardItemModel* model, int row)
{
    if (!model || row < 0 || row >= model->rowCount())
        return nullptr;
    return itemEntry(model->item(row));
}

DataTypeEntry* itemEntry(const QStandardItem* item)
{
    if (!item)
        return nullptr;
    // Missing or zero data reads as 0, which gives a null entry, as for the row made by
    // appendLastRow.
    const auto address = item->data(kRowDataRole).toULongLong();
    return reinterpret_cast<DataTypeEntry*>(static_cast<std::uintptr_t>(address));
}

DataTypeEntry::~DataTypeEntry()
{
    // Null for an entry made without a source type.
    if (type)
        host::ZtVariantDestroy(type);
}

} // namespace dialog
} // namespace variable
} // namespace vq
