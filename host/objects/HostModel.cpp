#include "objects/HostModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "objects/Runtime.h"
#include "objects/Text.h"

namespace tsvhost {

namespace {

// Turns an ASCII key into a QString for the JSON lookups.
QString key(const char* text) { return QLatin1String(text); }

// Always returns false, so a loader can write return fail(...) directly; the message is dropped
// when error is null.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A relative folder is taken below `base`.
QString below(const QString& base, const QString& folder)
{
    // An empty folder, an absolute folder, or a missing base leaves the folder unchanged.
    // Otherwise base /m with folder res gives /m/res.
    if (folder.isEmpty() || QDir::isAbsolutePath(folder) || base.isEmpty())
        return folder;
    return QDir(base).filePath(folder);
}

} // namespace

// Every model object made while loading is added to registry_ as a unique_ptr and found there
// later by name or id.
HostModel::HostModel() : registry_(new FeatureRegistryImpl()), state_(std::make_shared<HostState>()) {}

HostModel::~HostModel()
{
    // Each item still holds the reference it was created with in loadObjectModel.
    for (HostItemImpl* item : items_)
        item->Release();
}

std::unique_ptr<HostModel> HostModel::fromFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("cannot read the model file %1").arg(path));
        return nullptr;
    }
    std::unique_ptr<HostModel> model = fromJson(file.readAll(), error);
    // A relative resource folder is resolved below the model file's folder, so /m/model.json with
    // "res" gives /m/res; an absolute folder is kept as given.
    if (model && !model->resourceFolder_.isEmpty())
        model->resourceFolder_ = below(QFileInfo(path).absolutePath(), model->resourceFolder_);
    return model;
}

std::unique_ptr<HostModel> HostModel::fromJson(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Valid JSON that is not an object, such as an array, is refused as well.
    if (!document.isObject()) {
        fail(error, QStringLiteral("the model is not a JSON object: %1").arg(parseError.errorString()));
        return nullptr;
    }
    std::unique_ptr<HostModel> model(new HostModel());
    // On failure the half-loaded model is dropped along with the unique_ptr.
    if (!model->load(document.object(), error))
        return nullptr;
    return model;
}

bool HostModel::load(const QJsonObject& root, QString* error)
{
    // Contexts come first because groups, types and configurations refer to them by name.
    for (const QJsonValue& name : root.value(key("contexts")).toArray()) {
        if (!name.isString() || name.toString().isEmpty())
            return fail(error, QStringLiteral("a context is a non-empty name"));
        registry_->add(std::make_unique<ContextImpl>(name.toString()));
    }
    // Each section only names things made by the sections before it. Groups name features and
    // contexts, types name contexts, and mappings name groups and types. Configurations come last
    // because they name all of these and the host item.
    if (!loadFeatures(root.value(key("features")).toArray(), error)
        || !loadGroups(root.value(key("attributeGroups")).toArray(), error)
        || !loadTypes(root.value(key("variableTypes")).toArray(), error)
        || !loadMappings(root.value(key("mappings")).toArray(), error)
        || !loadObjectModel(root.value(key("objectModel")).toArray(), error))
        return false;
    for (const QJsonValue& value : root.value(key("configurations")).toArray()) {
        const QJsonObject desc = value.toObject();
        // Made once to check it; the model keeps the description.
        ConfigurationImpl* probe = buildConfiguration(desc, error);
        if (!probe)
            return false;
        probe->release();
        configurations_.push_back(desc);
    }
    // The probes leave nothing behind: a fresh log and fresh ids.
    state_ = std::make_shared<HostState>();
    // These settings are kept as JSON and applied only when makeHelper or makeDialogHost builds an
    // object.
    helperSettings_ = root.value(key("helper")).toObject();
    servicesSettings_ = root.value(key("dialogServices")).toObject();
    resourceFolder_ = root.value(key("resourceFolder")).toString();
    return true;
}

bool HostModel::features(const QJsonValue& names, vq::qel::DLLVector<vq::variable::Feature*>* out, QString* error)
{
    for (const QJsonValue& name : names.toArray()) {
        FeatureImpl* feature = registry_->feature(name.toString());
        // An unknown name stops the list, and features already pushed stay in out.
        if (!feature)
            return fail(error, QStringLiteral("unknown feature \"%1\"").arg(name.toString()));
        out->push_back(feature);
    }
    return true;
}

bool HostModel::contexts(const QJsonValue& names, vq::qel::DLLVector<vq::variable::ConfigurationContext*>* out,
                         QString* error)
{
    for (const QJsonValue& name : names.toArray()) {
        ContextImpl* context = registry_->context(name.toString());
        if (!context)
            return fail(error, QStringLiteral("unknown context \"%1\"").arg(name.toString()));
        out->push_back(context);
    }
    // Contexts are sorted by name, while features keep their listed order unless the caller sorts
    // them.
    sortByName(*out);
    return true;
}

bool HostModel::loadFeatures(const QJsonArray& list, QString* error)
{
    for (const QJsonValue& value : list) {
        const QJsonObject desc = value.toObject();
        const QString name = desc.value(key("name")).toString();
        if (name.isEmpty())
            return fail(error, QStringLiteral("a feature needs a name"));
        // A feature name may appear only once, and its key defaults to the name.
        if (registry_->feature(name))
            return fail(error, QStringLiteral("feature \"%1\" twice").arg(name));
        FeatureImpl* feature =
            registry_->add(std::make_unique<FeatureImpl>(name, desc.value(key("key")).toString(name)));
        for (const QJsonValue& v : desc.value(key("validators")).toArray()) {
            const QJsonObject validator = v.toObject();
            ValidatorRule rule;
            if (!ruleFromText(validator.value(key("rule")).toString(), &rule))
                return fail(error, QStringLiteral("feature \"%1\": unknown validator rule \"%2\"")
                                       .arg(name, validator.value(key("rule")).toString()));
            // A validator's kind defaults to 1. Kind 2 is offered under the second validator
            // interface, and any other kind under the first.
            const int kind = validator.value(key("kind")).toInt(1);
            const QString iid = fromW(kind == 2 ? vq::variable::kVariablePropertyGroupValidator2Iid
                                                : vq::variable::kVariablePropertyGroupValidatorIid);
            // NotAValidator is accepted with any kind. DependsOnFlag needs kind 2, because only
            // Validator2 is given the flag, so kind 1 with DependsOnFlag fails. Any kind other
            // than 1 or 2 fails unless its rule is NotAValidator.
            if (rule == ValidatorRule::NotAValidator)
                feature->offer(iid, new NotAValidator());
            else if (kind == 2)
                feature->offer(iid, new Validator2(rule, validator.value(key("flag")).toString()));
            else if (kind == 1 && rule != ValidatorRule::DependsOnFlag)
                feature->offer(iid, new Validator1(rule));
            else
                return fail(error, QStringLiteral("feature \"%1\": a validator of kind %2 cannot use that rule")
                                       .arg(name)
                                       .arg(kind));
        }
    }
    return true;
}

bool HostModel::loadGroups(const QJsonArray& list, QString* error)
{
    for (const QJsonValue& value : list) {
        const QJsonObject desc = value.toObject();
        const QString name = desc.value(key("name")).toString();
        // An attribute group's name must be non-empty and not already used.
        if (name.isEmpty() || registry_->group(name))
            return fail(error, QStringLiteral("an attribute group needs a name of its own: \"%1\"").arg(name));
        AttributeGroupImpl* group = registry_->add(std::make_unique<AttributeGroupImpl>(name));
        if (!contexts(desc.value(key("contexts")), &group->contexts_, error)
            || !features(desc.value(key("required")), &group->required_, error)
            || !features(desc.value(key("allowed")), &group->allowed_, error)
            || !features(desc.value(key("oneOf")), &group->oneOf_, error))
            return false;
        // Only allowed_ is sorted; required_ and oneOf_ keep their listed order.
        sortByName(group->allowed_);
    }
    return true;
}

bool HostModel::loadTypes(const QJsonArray& list, QString* error)
{
    for (const QJsonValue& value : list) {
        const QJsonObject desc = value.toObject();
        const QString typeKey = desc.value(key("key")).toString();
        // The key must be non-empty and new, and displayName defaults to the key.
        if (typeKey.isEmpty() || registry_->type(typeKey))
            return fail(error, QStringLiteral("a variable type needs a key of its own: \"%1\"").arg(typeKey));
        VariableTypeImpl* type = registry_->add(
            std::make_unique<VariableTypeImpl>(typeKey, desc.value(key("displayName")).toString(typeKey)));
        if (!contexts(desc.value(key("contexts")), &type->contexts_, error))
            return false;
    }
    return true;
}

SupportedAttributeImpl* HostModel::loadAttribute(const QJsonObject& desc, QString* error)
{
    // Attributes are built recursively through children, and a failure at any depth returns null
    // all the way up.
    FeatureImpl* feature = registry_->feature(desc.value(key("feature")).toString());
    if (!feature) {
        fail(error, QStringLiteral("attribute of unknown feature \"%1\"").arg(desc.value(key("feature")).toString()));
        return nullptr;
    }
    ValueAccessorImpl* accessor = nullptr;
    // An accessor is made only when the description has an accessor entry. When absent, default is
    // false and editable is true.
    if (desc.contains(key("accessor")))
        accessor = registry_->add(std::make_unique<ValueAccessorImpl>(desc.value(key("accessor")).toString()));
    SupportedAttributeImpl* attribute = registry_->add(std::make_unique<SupportedAttributeImpl>(
        feature, desc.value(key("default")).toBool(false), desc.value(key("editable")).toBool(true), accessor));
    for (const QJsonValue& child : desc.value(key("children")).toArray()) {
        SupportedAttributeImpl* made = loadAttribute(child.toObject(), error);
        if (!made)
            return nullptr;
        attribute->children_.push_back(made);
    }
    return attribute;
}

bool HostModel::loadMappings(const QJsonArray& list, QString* error)
{
    for (const QJsonValue& value : list) {
        const QJsonObject desc = value.toObject();
        // A missing id reads as -1 and fails in the same way as a negative or repeated id.
        const int id = desc.value(key("id")).toInt(-1);
        AttributeGroupImpl* group = registry_->group(desc.value(key("attributeGroup")).toString());
        VariableTypeImpl* type = registry_->type(desc.value(key("variableType")).toString());
        if (id < 0 || registry_->mapping(id) || !group || !type)
            return fail(error, QStringLiteral("mapping %1 needs an id of its own, a known attribute group and "
                                              "a known variable type")
                                   .arg(id));
        MappingImpl* mapping =
            registry_->add(std::make_unique<MappingImpl>(id, group, type, desc.value(key("fixed")).toBool(false)));
        if (!features(desc.value(key("features")), &mapping->features_, error))
            return false;
        sortByName(mapping->features_);
        for (const QJsonValue& d : desc.value(key("defaults")).toArray()) {
            const QJsonObject entry = d.toObject();
            const QString entryKey = entry.value(key("key")).toString();
            const QString kind = entry.value(key("kind")).toString();
            const QJsonValue v = entry.value(key("value"));
            // The second template argument tags the value's kind, numbered from 0 for int64 to 4
            // for byte in the order of this list.
            if (kind == key("int64"))
                mapping->addDefault<std::int64_t, 0>(entryKey, static_cast<std::int64_t>(v.toDouble()));
            else if (kind == key("uint64"))
                mapping->addDefault<std::uint64_t, 1>(entryKey,
                                                      v.isString() ? v.toString().toULongLong()
                                                                   : static_cast<std::uint64_t>(v.toDouble()));
            else if (kind == key("double"))
                mapping->addDefault<double, 2>(entryKey, v.toDouble());
            else if (kind == key("string"))
                mapping->addDefault<vq::qel::String, 3>(entryKey, toNarrow(v.toString()));
            else if (kind == key("byte"))
                mapping->addDefault<std::uint8_t, 4>(entryKey, static_cast<std::uint8_t>(v.toInt()));
            else
                return fail(error, QStringLiteral("mapping %1: unknown default kind \"%2\"").arg(id).arg(kind));
        }
        for (const QJsonValue& a : desc.value(key("attributes")).toArray()) {
            SupportedAttributeImpl* attribute = loadAttribute(a.toObject(), error);
            if (!attribute)
                return false;
            mapping->attributes_.push_back(attribute);
        }
    }
    return true;
}

bool HostModel::loadObjectModel(const QJsonArray& list, QString* error)
{
    // Listed from the configuration's item up to the top: build from the top down.
    HostItemImpl* parent = nullptr;
    std::vector<HostItemImpl*> made;
    // Walking backwards makes each item's parent the entry after it, and inserting at the front
    // keeps items_ in list order. For [A, B, C], C is made with no parent, then B under C and A
    // under B, and items_ ends as [A, B, C].
    for (int i = list.size() - 1; i >= 0; --i) {
        const QJsonObject desc = list.at(i).toObject();
        NameLockServiceImpl* lock = nullptr;
        const QJsonValue locked = desc.value(key("nameLock"));
        // nameLock true gives 1, false gives 0 and a number gives that number; an absent or null
        // entry makes no lock service.
        if (!locked.isUndefined() && !locked.isNull())
            lock = new NameLockServiceImpl(locked.toBool() ? 1 : locked.toInt());
        ServiceProviderImpl* provider = nullptr;
        // A provider is made unless provider is false, and it carries the lock if there is one.
        if (desc.value(key("provider")).toBool(true))
            provider = new ServiceProviderImpl(lock);
        auto* item = new HostItemImpl(desc.value(key("name")).toString(), parent, provider);
        item->setDescribeFillsParts(desc.value(key("describeFillsParts")).toBool(false));
        // Once provider and lock have been handed to the item, their creation references are
        // released.
        if (provider)
            provider->Release();
        if (lock)
            lock->Release();
        made.insert(made.begin(), item);
        parent = item;
    }
    items_ = made;
    return true;
}

ConfigurationImpl* HostModel::buildConfiguration(const QJsonObject& desc, QString* error) const
{
    // Each call makes a new configuration on the shared state_. On any failure the lambda releases
    // it and writes the message with the description's id.
    ConfigurationImpl* configuration = ConfigurationImpl::make(state_, false);
    auto failed = [&](const QString& text) {
        configuration->release();
        fail(error, QStringLiteral("configuration \"%1\": %2").arg(desc.value(key("id")).toString(), text));
        return nullptr;
    };
    configuration->initName(desc.value(key("name")).toString());
    AttributeGroupImpl* group = nullptr;
    VariableTypeImpl* type = nullptr;
    ContextImpl* context = nullptr;
    // A key that is absent leaves its part null, while a key naming something unknown fails.
    if (desc.contains(key("attributeGroup")) && !(group = registry_->group(desc.value(key("attributeGroup")).toString())))
        return failed(QStringLiteral("unknown attribute group"));
    if (desc.contains(key("variableType")) && !(type = registry_->type(desc.value(key("variableType")).toString())))
        return failed(QStringLiteral("unknown variable type"));
    if (desc.contains(key("context")) && !(context = registry_->context(desc.value(key("context")).toString())))
        return failed(QStringLiteral("unknown context"));
    configuration->initType(group, type, context);
    if (desc.contains(key("dataType"))) {
        QString why;
        // why carries variantFromJson's reason into the error message.
        ZtVariant* dataType = variantFromJson(desc.value(key("dataType")), &why);
        if (!dataType)
            return failed(why);
        configuration->initDataType(dataType);
    }
    for (const QJsonValue& name : desc.value(key("features")).toArray()) {
        FeatureImpl* feature = registry_->feature(name.toString());
        if (!feature)
            return failed(QStringLiteral("unknown feature \"%1\"").arg(name.toString()));
        configuration->initFeature(feature);
    }
    const QJsonObject flags = desc.value(key("flags")).toObject();
    // Flags and attributes take every key of their objects, and a value that is not a boolean
    // reads as false.
    for (auto it = flags.begin(); it != flags.end(); ++it)
        configuration->initFlag(it.key(), it.value().toBool());
    const QJsonObject attributes = desc.value(key("attributes")).toObject();
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        configuration->initAttribute(it.key(), it.value().toBool());
    // readOnly defaults to false and hostItem to true, so the host item is attached unless the
    // description turns it off.
    configuration->setReadOnly(desc.value(key("readOnly")).toBool(false));
    if (desc.value(key("hostItem")).toBool(true))
        configuration->setHostItem(hostItem());
    return configuration;
}

QStringList HostModel::configurationIds() const
{
    QStringList ids;
    for (const QJsonObject& desc : configurations_)
        ids.append(desc.value(key("id")).toString());
    return ids;
}

ConfigurationImpl* HostModel::makeConfiguration(const QString& id, QString* error) const
{
    for (const QJsonObject& desc : configurations_)
        if (id.isEmpty() || desc.value(key("id")).toString() == id)
            return buildConfiguration(desc, error);
    // With an empty id this is reached only when the model has no configurations.
    fail(error, id.isEmpty() ? QStringLiteral("the model has no configuration")
                             : QStringLiteral("no configuration \"%1\"").arg(id));
    return nullptr;
}

HostHelper* HostModel::makeHelper(const QString& resourceFolder) const
{
    HostHelper* helper = HostHelper::make();
    // A resource folder passed in overrides the model's own.
    const QString resources = resourceFolder.isEmpty() ? resourceFolder_ : resourceFolder;
    helper->setResourceFolder(resources);
    // The dialog folder defaults to "dialog" below the resources, so /m/res gives /m/res/dialog;
    // with no resources it stays relative.
    helper->setDialogFolder(below(resources, helperSettings_.value(key("dialogFolder")).toString(key("dialog"))));
    helper->setRuntimeHost(helperSettings_.value(key("runtimeHost")).toBool(false));
    helper->setHelpResult(helperSettings_.value(key("helpResult")).toInt(0));
    const QJsonObject texts = helperSettings_.value(key("errorTexts")).toObject();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        bool ok = false;
        // Base 0 reads "0x8BBB0023" as hexadecimal, a leading 0 as octal and anything else as
        // decimal. Keys that are not numbers are skipped.
        const qlonglong code = it.key().toLongLong(&ok, 0);
        if (ok)
            helper->setErrorText(static_cast<int>(code), it.value().toString());
    }
    return helper;
}

DialogHost* HostModel::makeDialogHost(const QString& resourceFolder) const
{
    DialogHost* host = DialogHost::make();
    const QString resources = resourceFolder.isEmpty() ? resourceFolder_ : resourceFolder;
    host->setStoreDialog(servicesSettings_.value(key("storeDialog")).toBool(true));
    host->setTranslationFolder(
        below(resources, servicesSettings_.value(key("translations")).toString(key("translations"))));
    const QJsonValue subfolder = servicesSettings_.value(key("helpSubfolder"));
    // A JSON null gives a null subfolder and a string sets it; anything else keeps the "variable"
    // default.
    if (subfolder.isNull())
        host->setHelpSubfolder(QString());
    else if (subfolder.isString())
        host->setHelpSubfolder(subfolder.toString());
    const QString answer = servicesSettings_.value(key("answer")).toString();
    // Any other answer, or none at all, keeps the services answer.
    if (answer == key("noInterface"))
        host->setAnswer(DialogHost::Answer::NoInterface);
    else if (answer == key("nullInterface"))
        host->setAnswer(DialogHost::Answer::NullInterface);
    return host;
}

} // namespace tsvhost
