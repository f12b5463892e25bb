#pragma once
// The stand-in host's configuration model, read from a JSON model file: the
// feature registry, the configurations it can hand out, the host helper's and
// dialog services' settings, and the object-model items. Shared by the demo
// host and the tests.
#include <memory>
#include <vector>

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "objects/ConfigurationImpl.h"
#include "objects/DialogHost.h"
#include "objects/HostHelper.h"
#include "objects/HostState.h"
#include "objects/ObjectModel.h"
#include "objects/Registry.h"

namespace tsvhost {

class HostModel {
public:
    // Null with *error set when the file cannot be read or is not a valid model.
    static std::unique_ptr<HostModel> fromFile(const QString& path, QString* error);
    static std::unique_ptr<HostModel> fromJson(const QByteArray& json, QString* error);
    ~HostModel();

    FeatureRegistryImpl* registry() const { return registry_.get(); }
    HostState& state() const { return *state_; }
    const std::shared_ptr<HostState>& sharedState() const { return state_; }

    // The configurations the model describes, by id, first the default one.
    QStringList configurationIds() const;
    // A new source configuration with one reference for the caller; the
    // default one for an empty id; null with *error for an unknown id.
    ConfigurationImpl* makeConfiguration(const QString& id = QString(), QString* error = nullptr) const;

    // The host helper with one reference for the caller, its folders below
    // `resourceFolder` (which overrides the model's).
    HostHelper* makeHelper(const QString& resourceFolder = QString()) const;
    // The host object with the dialog services, one reference for the caller.
    DialogHost* makeDialogHost(const QString& resourceFolder = QString()) const;

    // The object-model item of the model's configurations (borrowed), null when none.
    HostItemImpl* hostItem() const { return items_.empty() ? nullptr : items_.front(); }
    // Items from the configuration's item up to the top (borrowed).
    const std::vector<HostItemImpl*>& hostItems() const { return items_; }

private:
    HostModel();
    bool load(const QJsonObject& root, QString* error);
    bool loadFeatures(const QJsonArray& list, QString* error);
    bool loadGroups(const QJsonArray& list, QString* error);
    bool loadTypes(const QJsonArray& list, QString* error);
    bool loadMappings(const QJsonArray& list, QString* error);
    SupportedAttributeImpl* loadAttribute(const QJsonObject& desc, QString* error);
    bool loadObjectModel(const QJsonArray& list, QString* error);
    bool features(const QJsonValue& names, vq::qel::DLLVector<vq::variable::Feature*>* out, QString* error);
    bool contexts(const QJsonValue& names, vq::qel::DLLVector<vq::variable::ConfigurationContext*>* out,
                  QString* error);
    ConfigurationImpl* buildConfiguration(const QJsonObject& desc, QString* error) const;

    std::unique_ptr<FeatureRegistryImpl> registry_;
    std::shared_ptr<HostState> state_;
    std::vector<QJsonObject> configurations_;
    QJsonObject helperSettings_;
    QJsonObject servicesSettings_;
    QString resourceFolder_;
    // The model holds one reference to each item.
    std::vector<HostItemImpl*> items_;
};

} // namespace tsvhost
