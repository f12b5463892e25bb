#pragma once
// The host's feature registry and the objects reached from it. All of them are
// borrowed from the host: never counted, never freed, held no longer than the
// registry lives. Lists belong to the object that returned them.
#include "variable/HostTypes.h"
#include "vq/qel/Export.h"

namespace vq::variable {

class VQ_SHARED ConfigurationContext {
public:
    virtual const vq::qel::WString& getName() const = 0;

protected:
    ~ConfigurationContext() = default;
};

// A property group of a configuration.
class VQ_SHARED Feature {
public:
    virtual const vq::qel::WString& getName() const = 0;
    virtual const vq::qel::WString& getKey() const = 0;
    // The objects the feature offers under an interface id; the library passes
    // an empty name. Validators are reached this way (see Validators.h).
    virtual const vq::qel::DLLVector<vq::qel::IRefCounted*>& getInterfaces(
        const vq::qel::WChar* iid, const vq::qel::WChar* name) const = 0;

protected:
    ~Feature() = default;
};

class VQ_SHARED AttributeGroup {
public:
    virtual const vq::qel::WString& getName() const = 0;
    // Sorted by name.
    virtual const vq::qel::DLLVector<ConfigurationContext*>& getContexts() const = 0;
    virtual const vq::qel::DLLVector<Feature*>& getRequiredFeatures() const = 0;
    // Sorted by name.
    virtual const vq::qel::DLLVector<Feature*>& getAllowedFeatures() const = 0;
    virtual const vq::qel::DLLVector<Feature*>& getOneOfFeatures() const = 0;

protected:
    ~AttributeGroup() = default;
};

class VQ_SHARED VariableType {
public:
    virtual const vq::qel::WString& getDisplayName() const = 0;
    virtual const vq::qel::WString& getKey() const = 0;
    // Sorted by name.
    virtual const vq::qel::DLLVector<ConfigurationContext*>& getContexts() const = 0;

protected:
    ~VariableType() = default;
};

struct AttributeValue {
    bool value;
    bool isSet;
};

class VQ_SHARED AttributeValueAccessor {
public:
    virtual void get(AttributeValue* out, Configuration* configuration) const = 0;
    virtual void set(bool value, Configuration* configuration) const = 0;
    virtual void reset(Configuration* configuration) const = 0;

protected:
    ~AttributeValueAccessor() = default;
};

class VQ_SHARED VariableMappingSupportedAttribute {
public:
    virtual Feature* getFeature() const = 0;
    virtual bool getDefault() const = 0;
    virtual bool isEditable() const = 0;
    // The attribute's configuration page, or null.
    virtual dialog::Page* getPage() const = 0;
    // Null when the attribute has no value of its own.
    virtual AttributeValueAccessor* getValueAccessor() const = 0;
    // The attributes that depend on this one.
    virtual const vq::qel::DLLVector<VariableMappingSupportedAttribute*>& getChildren() const = 0;

protected:
    ~VariableMappingSupportedAttribute() = default;
};

// Pairs an attribute group with a variable type.
class VQ_SHARED VariableMapping {
public:
    virtual int getId() const = 0;
    virtual AttributeGroup* getAttributeGroup() const = 0;
    virtual VariableType* getVariableType() const = 0;
    // Sorted by name.
    virtual const vq::qel::DLLVector<Feature*>& getFeatures() const = 0;
    virtual const vq::qel::DLLVector<DefaultValueEntry>& getDefaultValues() const = 0;
    virtual const vq::qel::DLLVector<VariableMappingSupportedAttribute*>& getSupportedAttributes() const = 0;
    // Neither the variable type nor the data type may change.
    virtual bool isFixed() const = 0;

protected:
    ~VariableMapping() = default;
};

class VQ_SHARED FeatureRegistry {
public:
    // Null for a name the registry does not know (compared case-insensitively).
    virtual Feature* findFeature(const vq::qel::WChar* name) const = 0;
    // *out receives the groups that admit the feature set (which is sorted by name).
    virtual void findAttributeGroups(vq::qel::DLLVector<AttributeGroup*>* out,
                                     const vq::qel::DLLVector<Feature*>& features) const = 0;
    // *out receives the mappings that match; a null argument matches any.
    virtual void findMappings(vq::qel::DLLVector<VariableMapping*>* out, AttributeGroup* group,
                              VariableType* type, ConfigurationContext* context) const = 0;
    // The configuration's current mapping, or null.
    virtual VariableMapping* findMapping(Configuration* configuration) const = 0;

protected:
    ~FeatureRegistry() = default;
};

} // namespace vq::variable
