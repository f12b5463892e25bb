#pragma once
// The host's configuration of one variable. The source configuration and every
// working copy made from it answer the same operations.
#include <cstddef>
#include <cstdint>

#include "variable/HostTypes.h"
#include "vq/qel/Export.h"

namespace vq::variable {

// One default value of a variable mapping. Its first operation is kind(); the
// value itself lies right after the object's interface pointer:
// kind 0 a signed 64-bit integer, 1 an unsigned 64-bit integer, 2 a double,
// 3 a vq::qel::String, 4 one byte.
class VQ_SHARED DefaultValue {
public:
    enum Kind { Int64 = 0, UInt64 = 1, Double = 2, Text = 3, Byte = 4 };

    virtual int kind() const = 0;

    // Address of the value that follows the interface pointer.
    const void* payload() const
    {
        return reinterpret_cast<const unsigned char*>(this) + sizeof(void*);
    }

protected:
    ~DefaultValue() = default;
};

// Element of VariableMapping::getDefaultValues, laid out by the host: the key,
// eight bytes the library never reads, then the value. Stepped through at 40 bytes.
struct VQ_SHARED DefaultValueEntry {
    vq::qel::WString key;
    std::uint64_t reserved = 0;
    const DefaultValue* value = nullptr;
};
static_assert(sizeof(DefaultValueEntry) == 40, "the host steps through entries at 40 bytes");
static_assert(offsetof(DefaultValueEntry, value) == 32, "value pointer after key and reserved word");

class VQ_SHARED Configuration : public vq::qel::IRefCounted {
public:
    // addRef and release come first, from IRefCounted.
    virtual const vq::qel::String& getName() const = 0;
    virtual AttributeGroup* getAttributeGroup() const = 0;
    virtual VariableType* getVariableType() const = 0;
    // Borrowed; it stays the configuration's.
    virtual ZtVariant* getDataType() const = 0;
    virtual ConfigurationContext* getContext() const = 0;
    // The caller presets *value; it is left alone for an unknown key.
    virtual void getFlag(const vq::qel::String& key, bool* value) const = 0;
    // Sorted by feature name.
    virtual const vq::qel::DLLVector<Feature*>& getFeatures() const = 0;
    // A new working copy carrying one reference for the caller; null when refused.
    virtual void createWorkingCopy(Configuration** out) const = 0;
    // One COM reference for the caller; null when the configuration has no item.
    virtual void getHostItem(HostItem** out) const = 0;
    virtual bool isReadOnly() const = 0;
    virtual void setName(const vq::qel::String& name) = 0;
    virtual void setVariableType(AttributeGroup* group, VariableType* type) = 0;
    virtual void addFeature(Feature* feature) = 0;
    virtual void removeFeature(Feature* feature) = 0;
    // The host copies the value; the caller keeps its own.
    virtual void setDataType(ZtVariant* type) = 0;
    // One per default-value kind, in the host's order: 3, 2, 1, 0, 4.
    virtual void setDefaultValue(const DefaultValueEntry& entry, const vq::qel::String* value) = 0;
    virtual void setDefaultValue(const DefaultValueEntry& entry, const double* value) = 0;
    virtual void setDefaultValue(const DefaultValueEntry& entry, const std::uint64_t* value) = 0;
    virtual void setDefaultValue(const DefaultValueEntry& entry, const std::int64_t* value) = 0;
    virtual void setDefaultValue(const DefaultValueEntry& entry, const std::uint8_t* value) = 0;
    virtual void removeDefaultValue(const DefaultValueEntry& entry) = 0;
    // This configuration takes over the working copy's contents.
    virtual void commit(Configuration* workingCopy) = 0;
    // The host error code of the operation just made; 0 for none.
    virtual int getLastError() const = 0;

protected:
    ~Configuration() = default;
};

} // namespace vq::variable
