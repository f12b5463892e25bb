#pragma once
// The stand-in configuration: the source that the host hands to ShowTarsivel
// and every working copy made from it. Each operation leaves its own result in
// getLastError; an injected error makes an operation fail without effect.
#include <map>
#include <memory>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "objects/Census.h"
#include "objects/HostState.h"
#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"

namespace tsvhost {

class HostItemImpl;

class ConfigurationImpl final : public vq::variable::Configuration {
public:
    // One reference for the caller.
    static ConfigurationImpl* make(std::shared_ptr<HostState> state, bool workingCopy);

    void addRef() override;
    void release() override;
    const vq::qel::String& getName() const override { return name_; }
    vq::variable::AttributeGroup* getAttributeGroup() const override { return group_; }
    vq::variable::VariableType* getVariableType() const override { return type_; }
    ZtVariant* getDataType() const override { return dataType_; }
    vq::variable::ConfigurationContext* getContext() const override { return context_; }
    void getFlag(const vq::qel::String& key, bool* value) const override;
    const vq::qel::DLLVector<vq::variable::Feature*>& getFeatures() const override { return features_; }
    void createWorkingCopy(vq::variable::Configuration** out) const override;
    void getHostItem(vq::variable::HostItem** out) const override;
    bool isReadOnly() const override { return readOnly_; }
    void setName(const vq::qel::String& name) override;
    void setVariableType(vq::variable::AttributeGroup* group, vq::variable::VariableType* type) override;
    void addFeature(vq::variable::Feature* feature) override;
    void removeFeature(vq::variable::Feature* feature) override;
    void setDataType(ZtVariant* type) override;
    void setDefaultValue(const vq::variable::DefaultValueEntry& entry, const vq::qel::String* value) override;
    void setDefaultValue(const vq::variable::DefaultValueEntry& entry, const double* value) override;
    void setDefaultValue(const vq::variable::DefaultValueEntry& entry, const std::uint64_t* value) override;
    void setDefaultValue(const vq::variable::DefaultValueEntry& entry, const std::int64_t* value) override;
    void setDefaultValue(const vq::variable::DefaultValueEntry& entry, const std::uint8_t* value) override;
    void removeDefaultValue(const vq::variable::DefaultValueEntry& entry) override;
    void commit(vq::variable::Configuration* workingCopy) override;
    int getLastError() const override;

    // Attribute values, written through the mappings' value accessors.
    bool attribute(const QString& key, bool* value) const;
    void setAttribute(const QString& key, bool value);
    void resetAttribute(const QString& key);

    // Set-up and inspection by the host and by tests; not logged.
    const QString& id() const { return id_; }
    bool isWorkingCopy() const { return workingCopy_; }
    int references() const { return refs_.value(); }
    HostState& state() const { return *state_; }
    void initName(const QString& name);
    void initType(vq::variable::AttributeGroup* group, vq::variable::VariableType* type,
                  vq::variable::ConfigurationContext* context);
    void initDataType(ZtVariant* type);   // takes ownership
    void initFeature(vq::variable::Feature* feature);
    void initFlag(const QString& key, bool value) { flags_[key] = value; }
    void initAttribute(const QString& key, bool value) { attributes_[key] = value; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // The item this configuration and its copies stand for; one reference kept.
    void setHostItem(HostItemImpl* item);
    bool hasFeature(const QString& name) const;
    // Default values by key: kind and value as JSON.
    struct Default {
        int kind;
        QJsonValue value;
    };
    const std::map<QString, Default>& defaults() const { return defaults_; }
    // The whole configuration as JSON, as the demo prints it.
    QJsonObject toJson() const;

private:
    ConfigurationImpl(std::shared_ptr<HostState> state, bool workingCopy);
    ~ConfigurationImpl();
    ConfigurationImpl(const ConfigurationImpl&) = delete;
    ConfigurationImpl& operator=(const ConfigurationImpl&) = delete;

    // Logs the operation and takes its injected error; true when it may go ahead.
    bool begin(const QString& operation, const QString& argument = QString());
    void fail(int code) { lastError_ = code; }
    // 0, or the host error that left this configuration as it was.
    int copyContentsFrom(const ConfigurationImpl& other);
    void setDefault(const vq::variable::DefaultValueEntry& entry, bool valid, int kind, const QJsonValue& value);

    RefCount refs_;
    std::shared_ptr<HostState> state_;
    QString id_;
    bool workingCopy_;
    vq::qel::String name_;
    vq::variable::AttributeGroup* group_ = nullptr;
    vq::variable::VariableType* type_ = nullptr;
    vq::variable::ConfigurationContext* context_ = nullptr;
    ZtVariant* dataType_ = nullptr;
    vq::qel::DLLVector<vq::variable::Feature*> features_;
    std::map<QString, bool> flags_;
    std::map<QString, Default> defaults_;
    std::map<QString, bool> attributes_;
    bool readOnly_ = false;
    HostItemImpl* hostItem_ = nullptr;
    mutable int lastError_ = 0;
};

} // namespace tsvhost
