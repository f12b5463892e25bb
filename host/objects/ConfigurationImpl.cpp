/*
 * Implements a reference-counted configuration that holds a name, a type, a data type, features,
 * flags, defaults and attributes, and renders them as JSON. Every interface operation starts with
 * begin, which logs the call to the shared HostState and takes any error set for it there; fail
 * records argument faults in the same lastError_. Working copies come from make plus
 * copyContentsFrom and are written back by commit, and both copy steps change nothing when they
 * fail. The init* setters skip begin so that the host and tests can set up state.
 */
#include "objects/ConfigurationImpl.h"

#include <QJsonArray>

#include <algorithm>
#include <new>

#include "objects/ObjectModel.h"
#include "objects/Registry.h"
#include "objects/Runtime.h"
#include "objects/Text.h"

namespace tsvhost {

namespace {
// This kind string keys the Census entries for the object count and for refs_, so both tallies
// land under one name.
const char kKind[] = "Configuration";

// A null feature still gets a log argument, because begin runs before the null check.
QString featureName(const vq::variable::Feature* feature)
{
    return feature ? fromW(feature->getName()) : QStringLiteral("(null)");
}
} // namespace

// The constructor is private, so make is the only way to create one. refs_ starts at 0, and addRef
// gives the caller the single reference it must later release.
ConfigurationImpl* ConfigurationImpl::make(std::shared_ptr<HostState> state, bool workingCopy)
{
    auto* configuration = new ConfigurationImpl(std::move(state), workingCopy);
    configuration->addRef();
    return configuration;
}

// id_ reads state_ in its initializer, which depends on state_ being declared before id_ in the
// class.
ConfigurationImpl::ConfigurationImpl(std::shared_ptr<HostState> state, bool workingCopy)
    : refs_(kKind), state_(std::move(state)), id_(state_->nextConfigurationId()), workingCopy_(workingCopy)
{
    Census::made(kKind);
}

// The object owns dataType_ and one reference to hostItem_, and gives back both here.
ConfigurationImpl::~ConfigurationImpl()
{
    if (dataType_)
        ZtVariantDestroy(dataType_);
    if (hostItem_)
        hostItem_->Release();
    Census::destroyed(kKind);
}

void ConfigurationImpl::addRef() { refs_.increment(); }

void ConfigurationImpl::release()
{
    if (refs_.decrement() == 0)
        delete this;
}

// Each operation overwrites lastError_, so getLastError reports only the most recent one.
bool ConfigurationImpl::begin(const QString& operation, const QString& argument)
{
    state_->log(id_, operation, argument);
    lastError_ = state_->take(operation, argument, workingCopy_);
    return lastError_ == 0;
}

// A missing key leaves *value as the caller set it; this read is not logged.
void ConfigurationImpl::getFlag(const vq::qel::String& key, bool* value) const
{
    if (!value)
        return;
    auto it = flags_.find(fromNarrow(key));
    if (it != flags_.end())
        *value = it->second;
}

// The interface makes this const, but begin and fail record the outcome on this object, hence the
// const_cast.
void ConfigurationImpl::createWorkingCopy(vq::variable::Configuration** out) const
{
    auto* self = const_cast<ConfigurationImpl*>(this);
    if (!self->begin(QStringLiteral("createWorkingCopy"))) {
        if (out)
            *out = nullptr;
        return;
    }
    if (!out) {
        self->fail(kErrorArgument);
        return;
    }
    // The host answers a copy it cannot make with its error, as for any refusal.
    ConfigurationImpl* copy = nullptr;
    // code is preset to the memory error, so a bad_alloc from make or from copying is reported as
    // that error and no copy is handed out.
    int code = ZTRT_ERR_MEMORY;
    try {
        copy = make(state_, true);
        code = copy->copyContentsFrom(*this);
    } catch (const std::bad_alloc&) {
    }
    if (!copy || code != 0) {
        // Releasing the one reference from make brings the count to 0 and deletes the failed copy.
        if (copy)
            copy->release();
        *out = nullptr;
        self->fail(code);
        return;
    }
    // copyContentsFrom leaves out readOnly_ and the host item. setHostItem adds a reference, so
    // the source and the copy each hold their own.
    copy->readOnly_ = readOnly_;
    copy->setHostItem(hostItem_);
    *out = copy;
    state_->log(id_, QStringLiteral("madeCopy"), copy->id());
}

// The caller gets its own reference and must Release it.
void ConfigurationImpl::getHostItem(vq::variable::HostItem** out) const
{
    if (!out)
        return;
    *out = hostItem_;
    if (hostItem_)
        hostItem_->AddRef();
}

void ConfigurationImpl::setName(const vq::qel::String& name)
{
    if (begin(QStringLiteral("setName"), fromNarrow(name)))
        name_ = name;
}

void ConfigurationImpl::setVariableType(vq::variable::AttributeGroup* group, vq::variable::VariableType* type)
{
    // Built before begin so the log shows, for example, "(null)/key" when the group is missing.
    const QString argument = (group ? fromW(group->getName()) : QStringLiteral("(null)")) + QLatin1Char('/')
        + (type ? fromW(type->getKey()) : QStringLiteral("(null)"));
    if (!begin(QStringLiteral("setVariableType"), argument))
        return;
    if (!group || !type) {
        fail(kErrorArgument);
        return;
    }
    group_ = group;
    type_ = type;
}

bool ConfigurationImpl::hasFeature(const QString& name) const
{
    const vq::qel::WString wanted = toW(name);
    return std::any_of(features_.begin(), features_.end(),
                       [&](const vq::variable::Feature* f) { return f->getName() == wanted; });
}

void ConfigurationImpl::addFeature(vq::variable::Feature* feature)
{
    if (!begin(QStringLiteral("addFeature"), featureName(feature)))
        return;
    if (!feature) {
        fail(kErrorArgument);
        return;
    }
    // initFeature ignores a name already present, so adding a duplicate succeeds with no change.
    initFeature(feature);
}

void ConfigurationImpl::removeFeature(vq::variable::Feature* feature)
{
    if (!begin(QStringLiteral("removeFeature"), featureName(feature)))
        return;
    if (!feature) {
        fail(kErrorArgument);
        return;
    }
    // The host removes the feature it is handed: a match by the user's
    // locale order would also take others whenever that order cannot answer.
    vq::qel::DLLVector<vq::variable::Feature*> kept;
    // Drops the given pointer and any entry with exactly the same name; the kept entries stay in
    // their sorted order.
    for (vq::variable::Feature* f : features_)
        if (f != feature && !f->getName().equalsExactly(feature->getName()))
            kept.push_back(f);
    features_ = kept;
}

void ConfigurationImpl::setDataType(ZtVariant* type)
{
    if (!begin(QStringLiteral("setDataType"), variantName(type)))
        return;
    // The type is copied, so the caller keeps ownership. A failed copy leaves the old type in
    // place, and a null type clears it.
    ZtVariant* copy = nullptr;
    if (type) {
        const int32_t rc = ZtVariantCopy(type, &copy);
        if (rc != 0) {
            fail(rc);
            return;
        }
    }
    if (dataType_)
        ZtVariantDestroy(dataType_);
    dataType_ = copy;
}

void ConfigurationImpl::setDefault(const vq::variable::DefaultValueEntry& entry, bool valid, int kind,
                                   const QJsonValue& value)
{
    const QString key = fromW(entry.key);
    if (!begin(QStringLiteral("setDefaultValue"), key))
        return;
    if (!valid) {
        fail(kErrorArgument);
        return;
    }
    // An existing key is replaced. The kind codes come from the overloads below: 0 int64, 1
    // uint64, 2 double, 3 string, 4 uint8.
    defaults_[key] = Default{kind, value};
}

void ConfigurationImpl::setDefaultValue(const vq::variable::DefaultValueEntry& entry, const vq::qel::String* value)
{
    setDefault(entry, value != nullptr, 3, value ? QJsonValue(fromNarrow(*value)) : QJsonValue());
}

void ConfigurationImpl::setDefaultValue(const vq::variable::DefaultValueEntry& entry, const double* value)
{
    setDefault(entry, value != nullptr, 2, value ? QJsonValue(*value) : QJsonValue());
}

void ConfigurationImpl::setDefaultValue(const vq::variable::DefaultValueEntry& entry, const std::uint64_t* value)
{
    // Stored as decimal text, because values above the qint64 range have no exact QJsonValue
    // number.
    setDefault(entry, value != nullptr, 1,
               value ? QJsonValue(QString::number(*value)) : QJsonValue());
}

void ConfigurationImpl::setDefaultValue(const vq::variable::DefaultValueEntry& entry, const std::int64_t* value)
{
    setDefault(entry, value != nullptr, 0, value ? QJsonValue(static_cast<qint64>(*value)) : QJsonValue());
}

void ConfigurationImpl::setDefaultValue(const vq::variable::DefaultValueEntry& entry, const std::uint8_t* value)
{
    setDefault(entry, value != nullptr, 4, value ? QJsonValue(int(*value)) : QJsonValue());
}

void ConfigurationImpl::removeDefaultValue(const vq::variable::DefaultValueEntry& entry)
{
    const QString key = fromW(entry.key);
    // Removing a key that is not present still succeeds.
    if (begin(QStringLiteral("removeDefaultValue"), key))
        defaults_.erase(key);
}

void ConfigurationImpl::commit(vq::variable::Configuration* workingCopy)
{
    // dynamic_cast turns an implementation other than this one into null, which is logged as
    // "(foreign)" and then refused with kErrorArgument. The working copy's reference is neither
    // taken nor released.
    auto* other = dynamic_cast<ConfigurationImpl*>(workingCopy);
    if (!begin(QStringLiteral("commit"), other ? other->id() : QStringLiteral("(foreign)")))
        return;
    if (!other) {
        fail(kErrorArgument);
        return;
    }
    // Committing a configuration into itself succeeds with no change.
    if (other == this)
        return;
    int code = ZTRT_ERR_MEMORY;
    try {
        code = copyContentsFrom(*other);
    } catch (const std::bad_alloc&) {
    }
    // On failure this configuration keeps its earlier contents.
    if (code != 0)
        fail(code);
}

int ConfigurationImpl::getLastError() const
{
    // Logged directly rather than through begin, so reading the error neither resets it nor takes
    // an injected one.
    state_->log(id_, QStringLiteral("getLastError"), QString::number(lastError_));
    return lastError_;
}

bool ConfigurationImpl::attribute(const QString& key, bool* value) const
{
    auto it = attributes_.find(key);
    if (it == attributes_.end())
        return false;
    *value = it->second;
    return true;
}

void ConfigurationImpl::setAttribute(const QString& key, bool value)
{
    if (begin(QStringLiteral("setAttribute"), key))
        attributes_[key] = value;
}

void ConfigurationImpl::resetAttribute(const QString& key)
{
    if (begin(QStringLiteral("resetAttribute"), key))
        attributes_.erase(key);
}

// The init setters do not log, take no injected error and leave lastError_ alone.
void ConfigurationImpl::initName(const QString& name) { name_ = toNarrow(name); }

void ConfigurationImpl::initType(vq::variable::AttributeGroup* group, vq::variable::VariableType* type,
                                 vq::variable::ConfigurationContext* context)
{
    group_ = group;
    type_ = type;
    context_ = context;
}

void ConfigurationImpl::initDataType(ZtVariant* type)
{
    if (dataType_)
        ZtVariantDestroy(dataType_);
    // Takes ownership and destroys any type held before.
    dataType_ = type;
}

void ConfigurationImpl::initFeature(vq::variable::Feature* feature)
{
    if (!feature || hasFeature(fromW(feature->getName())))
        return;
    features_.push_back(feature);
    // Sorting after every append keeps features_ ordered by name.
    sortByName(features_);
}

void ConfigurationImpl::setHostItem(HostItemImpl* item)
{
    // AddRef runs before Release, so setting the item already held never drops it to zero in
    // between.
    if (item)
        item->AddRef();
    if (hostItem_)
        hostItem_->Release();
    hostItem_ = item;
}

int ConfigurationImpl::copyContentsFrom(const ConfigurationImpl& other)
{
    // All or nothing, as the host's copy and commit are: every part is copied
    // before any of this configuration changes.
    vq::qel::String name = other.name_;
    vq::qel::DLLVector<vq::variable::Feature*> features = other.features_;
    std::map<QString, bool> flags = other.flags_;
    std::map<QString, Default> defaults = other.defaults_;
    std::map<QString, bool> attributes = other.attributes_;
    ZtVariant* copy = nullptr;
    // ZtVariantCopy is the only step that can fail with a code. On failure the local copies are
    // discarded and this object is unchanged, and the swaps that follow cannot fail. id_,
    // readOnly_ and hostItem_ are never copied.
    if (other.dataType_) {
        if (const int code = ZtVariantCopy(other.dataType_, &copy))
            return code;
    }
    if (dataType_)
        ZtVariantDestroy(dataType_);
    dataType_ = copy;
    name_.swap(name);
    group_ = other.group_;
    type_ = other.type_;
    context_ = other.context_;
    features_.swap(features);
    flags_.swap(flags);
    defaults_.swap(defaults);
    attributes_.swap(attributes);
    return 0;
}

QJsonObject ConfigurationImpl::toJson() const
{
    QJsonObject out;
    out.insert(QStringLiteral("name"), fromNarrow(name_));
    // Null pointers become JSON null. The std::map members are walked in key order, so the output
    // is the same for the same contents.
    out.insert(QStringLiteral("attributeGroup"), group_ ? QJsonValue(fromW(group_->getName())) : QJsonValue());
    out.insert(QStringLiteral("variableType"), type_ ? QJsonValue(fromW(type_->getKey())) : QJsonValue());
    out.insert(QStringLiteral("context"), context_ ? QJsonValue(fromW(context_->getName())) : QJsonValue());
    out.insert(QStringLiteral("dataType"), variantToJson(dataType_));
    QJsonArray features;
    for (const vq::variable::Feature* f : features_)
        features.append(fromW(f->getName()));
    out.insert(QStringLiteral("features"), features);
    QJsonObject flags;
    for (const auto& flag : flags_)
        flags.insert(flag.first, flag.second);
    out.insert(QStringLiteral("flags"), flags);
    QJsonObject defaults;
    for (const auto& entry : defaults_) {
        QJsonObject value;
        value.insert(QStringLiteral("kind"), entry.second.kind);
        value.insert(QStringLiteral("value"), entry.second.value);
        defaults.insert(entry.first, value);
    }
    out.insert(QStringLiteral("defaults"), defaults);
    QJsonObject attributes;
    for (const auto& attribute : attributes_)
        attributes.insert(attribute.first, attribute.second);
    out.insert(QStringLiteral("attributes"), attributes);
    out.insert(QStringLiteral("readOnly"), readOnly_);
    return out;
}

} // namespace tsvhost
