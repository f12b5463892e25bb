#pragma once
// The stand-in feature registry and the objects reached from it. The registry
// owns them all; the library borrows them.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "objects/Census.h"
#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/Validators.h"

namespace tsvhost {

class ConfigurationImpl;

// Sorts by name with the library's case-insensitive order.
template <class T>
void sortByName(vq::qel::DLLVector<T*>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const T* a, const T* b) { return a->getName() < b->getName(); });
}

class ContextImpl final : public vq::variable::ConfigurationContext {
public:
    explicit ContextImpl(const QString& name);
    ~ContextImpl();
    const vq::qel::WString& getName() const override { return name_; }

private:
    vq::qel::WString name_;
};

// What a validator decides by.
enum class ValidatorRule {
    AcceptAll,       // every data type
    NumbersOnly,     // integers, double and fixed point
    RejectFixedPoint,
    DependsOnFlag,   // the configuration's flag is set (the newer kind only)
    NotAValidator,   // an object that is no validator at all
};

bool ruleFromText(const QString& text, ValidatorRule* rule);

// The older kind: sees the data type alone.
class Validator1 final : public vq::variable::VariablePropertyGroupValidator {
public:
    explicit Validator1(ValidatorRule rule);
    ~Validator1();
    void addRef() override;
    void release() override;
    bool validate(ZtVariant* dataType) override;
    int calls() const { return calls_; }

private:
    RefCount refs_;
    ValidatorRule rule_;
    int calls_ = 0;
};

// The newer kind: also sees the configuration.
class Validator2 final : public vq::variable::VariablePropertyGroupValidator2 {
public:
    Validator2(ValidatorRule rule, const QString& flag);
    ~Validator2();
    void addRef() override;
    void release() override;
    bool validate(ZtVariant* dataType, vq::variable::Configuration* configuration) override;
    int calls() const { return calls_; }
    // The last configuration asked about (borrowed, may be gone).
    const void* lastConfiguration() const { return lastConfiguration_; }

private:
    RefCount refs_;
    ValidatorRule rule_;
    QString flag_;
    int calls_ = 0;
    const void* lastConfiguration_ = nullptr;
};

// Listed under a validator id but no validator.
class NotAValidator final : public vq::qel::IRefCounted {
public:
    NotAValidator();
    ~NotAValidator();
    void addRef() override;
    void release() override;

private:
    RefCount refs_;
};

class FeatureImpl final : public vq::variable::Feature {
public:
    FeatureImpl(const QString& name, const QString& key);
    ~FeatureImpl();
    const vq::qel::WString& getName() const override { return name_; }
    const vq::qel::WString& getKey() const override { return key_; }
    const vq::qel::DLLVector<vq::qel::IRefCounted*>& getInterfaces(
        const vq::qel::WChar* iid, const vq::qel::WChar* name) const override;

    // The feature holds one reference to each object it offers.
    void offer(const QString& iid, vq::qel::IRefCounted* object);
    Validator1* validator1() const;
    Validator2* validator2() const;
    // Calls of getInterfaces, by interface id.
    int interfaceQueries(const QString& iid) const;

private:
    vq::qel::WString name_;
    vq::qel::WString key_;
    // A feature offers a handful of ids and is asked once per data-type row:
    // a short table read in place is cheaper than hashing the id each time.
    struct Offered {
        std::u16string iid;
        vq::qel::DLLVector<vq::qel::IRefCounted*> objects;
        int queries = 0;
    };
    Offered* find(const char16_t* iid) const;
    // A deque: the lists handed out stay where they are as ids are added.
    mutable std::deque<Offered> offered_;
};

class AttributeGroupImpl final : public vq::variable::AttributeGroup {
public:
    explicit AttributeGroupImpl(const QString& name);
    ~AttributeGroupImpl();
    const vq::qel::WString& getName() const override { return name_; }
    const vq::qel::DLLVector<vq::variable::ConfigurationContext*>& getContexts() const override { return contexts_; }
    const vq::qel::DLLVector<vq::variable::Feature*>& getRequiredFeatures() const override { return required_; }
    const vq::qel::DLLVector<vq::variable::Feature*>& getAllowedFeatures() const override { return allowed_; }
    const vq::qel::DLLVector<vq::variable::Feature*>& getOneOfFeatures() const override { return oneOf_; }

    // The feature set (sorted by name) suits the group: every required
    // feature, one of the one-of features when there are any, nothing that is
    // not allowed (required and one-of features count as allowed).
    bool admits(const std::vector<vq::variable::Feature*>& features) const;
    bool hasContext(const vq::variable::ConfigurationContext* context) const;

    vq::qel::DLLVector<vq::variable::ConfigurationContext*> contexts_;
    vq::qel::DLLVector<vq::variable::Feature*> required_;
    vq::qel::DLLVector<vq::variable::Feature*> allowed_;
    vq::qel::DLLVector<vq::variable::Feature*> oneOf_;

private:
    vq::qel::WString name_;
};

class VariableTypeImpl final : public vq::variable::VariableType {
public:
    VariableTypeImpl(const QString& key, const QString& displayName);
    ~VariableTypeImpl();
    const vq::qel::WString& getDisplayName() const override { return displayName_; }
    const vq::qel::WString& getKey() const override { return key_; }
    const vq::qel::DLLVector<vq::variable::ConfigurationContext*>& getContexts() const override { return contexts_; }
    bool hasContext(const vq::variable::ConfigurationContext* context) const;

    vq::qel::DLLVector<vq::variable::ConfigurationContext*> contexts_;

private:
    vq::qel::WString key_;
    vq::qel::WString displayName_;
};

// Reads and writes one yes/no attribute of a stand-in configuration.
class ValueAccessorImpl final : public vq::variable::AttributeValueAccessor {
public:
    explicit ValueAccessorImpl(const QString& key);
    ~ValueAccessorImpl();
    void get(vq::variable::AttributeValue* out, vq::variable::Configuration* configuration) const override;
    void set(bool value, vq::variable::Configuration* configuration) const override;
    void reset(vq::variable::Configuration* configuration) const override;
    const QString& key() const { return key_; }

private:
    QString key_;
};

class SupportedAttributeImpl final : public vq::variable::VariableMappingSupportedAttribute {
public:
    SupportedAttributeImpl(vq::variable::Feature* feature, bool defaultValue, bool editable,
                           ValueAccessorImpl* accessor);
    ~SupportedAttributeImpl();
    vq::variable::Feature* getFeature() const override { return feature_; }
    bool getDefault() const override { return default_; }
    bool isEditable() const override { return editable_; }
    vq::variable::dialog::Page* getPage() const override { return nullptr; }
    vq::variable::AttributeValueAccessor* getValueAccessor() const override { return accessor_; }
    const vq::qel::DLLVector<vq::variable::VariableMappingSupportedAttribute*>& getChildren() const override
    {
        return children_;
    }

    vq::qel::DLLVector<vq::variable::VariableMappingSupportedAttribute*> children_;

private:
    vq::variable::Feature* feature_;
    bool default_;
    bool editable_;
    ValueAccessorImpl* accessor_;
};

// A default value laid out as the library reads it: the value right after
// the interface pointer.
template <class T, int K>
class DefaultValueOf final : public vq::variable::DefaultValue {
public:
    explicit DefaultValueOf(const T& v) : value(v) { Census::made("DefaultValue"); }
    ~DefaultValueOf() { Census::destroyed("DefaultValue"); }
    int kind() const override { return K; }
    T value;
};

class MappingImpl final : public vq::variable::VariableMapping {
public:
    MappingImpl(int id, vq::variable::AttributeGroup* group, vq::variable::VariableType* type,
                bool fixed);
    ~MappingImpl();
    int getId() const override { return id_; }
    vq::variable::AttributeGroup* getAttributeGroup() const override { return group_; }
    vq::variable::VariableType* getVariableType() const override { return type_; }
    const vq::qel::DLLVector<vq::variable::Feature*>& getFeatures() const override { return features_; }
    const vq::qel::DLLVector<vq::variable::DefaultValueEntry>& getDefaultValues() const override { return defaults_; }
    const vq::qel::DLLVector<vq::variable::VariableMappingSupportedAttribute*>& getSupportedAttributes() const override
    {
        return attributes_;
    }
    bool isFixed() const override { return fixed_; }

    // One default value of kind K (0 int64, 1 uint64, 2 double, 3 String, 4 byte).
    template <class T, int K>
    void addDefault(const QString& key, const T& value)
    {
        auto object = std::make_shared<DefaultValueOf<T, K>>(value);
        addEntry(key, object.get());
        values_.push_back(object);
    }

    vq::qel::DLLVector<vq::variable::Feature*> features_;
    vq::qel::DLLVector<vq::variable::VariableMappingSupportedAttribute*> attributes_;

private:
    int id_;
    vq::variable::AttributeGroup* group_;
    vq::variable::VariableType* type_;
    bool fixed_;
    void addEntry(const QString& key, const vq::variable::DefaultValue* value);

    vq::qel::DLLVector<vq::variable::DefaultValueEntry> defaults_;
    std::vector<std::shared_ptr<void>> values_;
};

class FeatureRegistryImpl final : public vq::variable::FeatureRegistry {
public:
    FeatureRegistryImpl();
    ~FeatureRegistryImpl();
    vq::variable::Feature* findFeature(const vq::qel::WChar* name) const override;
    void findAttributeGroups(vq::qel::DLLVector<vq::variable::AttributeGroup*>* out,
                             const vq::qel::DLLVector<vq::variable::Feature*>& features) const override;
    void findMappings(vq::qel::DLLVector<vq::variable::VariableMapping*>* out,
                      vq::variable::AttributeGroup* group, vq::variable::VariableType* type,
                      vq::variable::ConfigurationContext* context) const override;
    vq::variable::VariableMapping* findMapping(vq::variable::Configuration* configuration) const override;

    // Lookups by the names the model file uses (case-insensitive).
    FeatureImpl* feature(const QString& name) const;
    AttributeGroupImpl* group(const QString& name) const;
    VariableTypeImpl* type(const QString& key) const;
    ContextImpl* context(const QString& name) const;
    MappingImpl* mapping(int id) const;

    // The registry owns what is added.
    ContextImpl* add(std::unique_ptr<ContextImpl> context);
    FeatureImpl* add(std::unique_ptr<FeatureImpl> feature);
    AttributeGroupImpl* add(std::unique_ptr<AttributeGroupImpl> group);
    VariableTypeImpl* add(std::unique_ptr<VariableTypeImpl> type);
    MappingImpl* add(std::unique_ptr<MappingImpl> mapping);
    SupportedAttributeImpl* add(std::unique_ptr<SupportedAttributeImpl> attribute);
    ValueAccessorImpl* add(std::unique_ptr<ValueAccessorImpl> accessor);

    const std::vector<std::unique_ptr<FeatureImpl>>& features() const { return features_; }
    const std::vector<std::unique_ptr<MappingImpl>>& mappings() const { return mappings_; }

    // Calls of the registry's operations, by name ("findMappings", ...).
    int calls(const QString& operation) const;

private:
    std::vector<std::unique_ptr<ContextImpl>> contexts_;
    std::vector<std::unique_ptr<FeatureImpl>> features_;
    std::vector<std::unique_ptr<AttributeGroupImpl>> groups_;
    std::vector<std::unique_ptr<VariableTypeImpl>> types_;
    std::vector<std::unique_ptr<MappingImpl>> mappings_;
    std::vector<std::unique_ptr<SupportedAttributeImpl>> attributes_;
    std::vector<std::unique_ptr<ValueAccessorImpl>> accessors_;
    vq::variable::Feature* findFeatureQuiet(const QString& name) const;
    vq::qel::DLLVector<vq::variable::VariableMapping*> collectMappings(
        vq::variable::AttributeGroup* group, vq::variable::VariableType* type,
        vq::variable::ConfigurationContext* context) const;

    mutable std::map<QString, int> calls_;
};

} // namespace tsvhost
