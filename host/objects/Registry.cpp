#include "objects/Registry.h"

#include <cstring>
#include <string>

#include "objects/ConfigurationImpl.h"
#include "objects/Runtime.h"
#include "objects/Text.h"

namespace tsvhost {

namespace {

// A null context is admitted. Otherwise the context must appear in the list by pointer or by equal
// name, so an empty list admits only the null context.
bool admitsAll(const vq::qel::DLLVector<vq::variable::ConfigurationContext*>& contexts,
               const vq::variable::ConfigurationContext* context)
{
    if (!context)
        return true;
    for (const vq::variable::ConfigurationContext* c : contexts)
        if (c == context || c->getName() == context->getName())
            return true;
    return false;
}

// The comparison goes by name, so a different Feature object with the same name counts as present.
bool contains(const vq::qel::DLLVector<vq::variable::Feature*>& list, const vq::variable::Feature* feature)
{
    for (const vq::variable::Feature* f : list)
        if (f->getName() == feature->getName())
            return true;
    return false;
}

} // namespace

// The match is case-insensitive, so "NUMBERSONLY" yields NumbersOnly. For an unknown name *rule is
// left untouched and false is returned.
bool ruleFromText(const QString& text, ValidatorRule* rule)
{
    static const struct {
        const char* name;
        ValidatorRule rule;
    } rules[] = {
        {"acceptAll", ValidatorRule::AcceptAll},
        {"numbersOnly", ValidatorRule::NumbersOnly},
        {"rejectFixedPoint", ValidatorRule::RejectFixedPoint},
        {"dependsOnFlag", ValidatorRule::DependsOnFlag},
        {"notAValidator", ValidatorRule::NotAValidator},
    };
    for (const auto& r : rules)
        if (text.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0) {
            *rule = r.rule;
            return true;
        }
    return false;
}

namespace {
// AcceptAll, DependsOnFlag and NotAValidator all fall to default and accept. Only Validator2
// checks DependsOnFlag against a flag.
bool decide(ValidatorRule rule, ZtVariant* dataType)
{
    switch (rule) {
    case ValidatorRule::NumbersOnly: return isNumeric(dataType);
    case ValidatorRule::RejectFixedPoint: return !isFixedPoint(dataType);
    default: return true;
    }
}
} // namespace

// The name is stored wide, because every name comparison in the registry is between WStrings.
ContextImpl::ContextImpl(const QString& name) : name_(toW(name)) { Census::made("ConfigurationContext"); }
ContextImpl::~ContextImpl() { Census::destroyed("ConfigurationContext"); }

Validator1::Validator1(ValidatorRule rule) : refs_("Validator"), rule_(rule) { Census::made("Validator"); }
Validator1::~Validator1() { Census::destroyed("Validator"); }
void Validator1::addRef() { refs_.increment(); }
void Validator1::release()
{
    if (refs_.decrement() == 0)
        delete this;
}
bool Validator1::validate(ZtVariant* dataType)
{
    ++calls_;
    return decide(rule_, dataType);
}

Validator2::Validator2(ValidatorRule rule, const QString& flag) : refs_("Validator"), rule_(rule), flag_(flag)
{
    Census::made("Validator");
}
Validator2::~Validator2() { Census::destroyed("Validator"); }
void Validator2::addRef() { refs_.increment(); }
void Validator2::release()
{
    if (refs_.decrement() == 0)
        delete this;
}
bool Validator2::validate(ZtVariant* dataType, vq::variable::Configuration* configuration)
{
    ++calls_;
    // The configuration is remembered even when it is null.
    lastConfiguration_ = configuration;
    // DependsOnFlag ignores the data type and accepts only when the configuration reports flag_ as
    // set. A null configuration, or a getFlag that leaves set untouched, rejects.
    if (rule_ == ValidatorRule::DependsOnFlag) {
        bool set = false;
        if (configuration)
            configuration->getFlag(toNarrow(flag_), &set);
        return set;
    }
    return decide(rule_, dataType);
}

NotAValidator::NotAValidator() : refs_("Validator") { Census::made("Validator"); }
NotAValidator::~NotAValidator() { Census::destroyed("Validator"); }
void NotAValidator::addRef() { refs_.increment(); }
void NotAValidator::release()
{
    if (refs_.decrement() == 0)
        delete this;
}

FeatureImpl::FeatureImpl(const QString& name, const QString& key) : name_(toW(name)), key_(toW(key))
{
    Census::made("Feature");
}

FeatureImpl::~FeatureImpl()
{
    // The feature holds one reference to each offered object, taken in offer, and gives it back
    // here.
    for (const Offered& entry : offered_)
        for (vq::qel::IRefCounted* object : entry.objects)
            object->release();
    Census::destroyed("Feature");
}

// The match is exact and case-sensitive. A const method can hand out a mutable entry because
// offered_ is mutable, which also lets getInterfaces record queries.
FeatureImpl::Offered* FeatureImpl::find(const char16_t* iid) const
{
    // Ids share long prefixes: measured once, compared whole.
    const std::size_t length = std::char_traits<char16_t>::length(iid);
    for (Offered& entry : offered_)
        if (entry.iid.size() == length && std::memcmp(entry.iid.data(), iid, length * sizeof(char16_t)) == 0)
            return &entry;
    return nullptr;
}

const vq::qel::DLLVector<vq::qel::IRefCounted*>& FeatureImpl::getInterfaces(const vq::qel::WChar* iid,
                                                                            const vq::qel::WChar*) const
{
    // A null id is treated as the empty id, and the second argument is never read. Example: two
    // queries for an id that was never offered create one empty entry with queries 2.
    const char16_t* id = iid ? iid : u"";
    Offered* entry = find(id);
    if (!entry) {
        // Ids asked for but not offered are counted too.
        offered_.push_back(Offered{std::u16string(id), {}, 0});
        entry = &offered_.back();
    }
    ++entry->queries;
    return entry->objects;
}

void FeatureImpl::offer(const QString& iid, vq::qel::IRefCounted* object)
{
    // A reference is taken before the object is stored. The same object offered twice is stored
    // twice and holds two references, and the destructor releases both.
    object->addRef();
    const auto* id = reinterpret_cast<const char16_t*>(iid.utf16());
    Offered* entry = find(id);
    if (!entry) {
        offered_.push_back(Offered{std::u16string(id), {}, 0});
        entry = &offered_.back();
    }
    entry->objects.push_back(object);
}

namespace {

// Only the first object under an id is considered. If it is of another type the result is null,
// even when a later object would match.
template <typename Wanted>
Wanted* firstOffered(const vq::qel::DLLVector<vq::qel::IRefCounted*>* objects)
{
    return objects && !objects->empty() ? dynamic_cast<Wanted*>(objects->front()) : nullptr;
}

} // namespace

Validator1* FeatureImpl::validator1() const
{
    const Offered* entry = find(vq::variable::kVariablePropertyGroupValidatorIid);
    return firstOffered<Validator1>(entry ? &entry->objects : nullptr);
}

Validator2* FeatureImpl::validator2() const
{
    const Offered* entry = find(vq::variable::kVariablePropertyGroupValidator2Iid);
    return firstOffered<Validator2>(entry ? &entry->objects : nullptr);
}

int FeatureImpl::interfaceQueries(const QString& iid) const
{
    const Offered* entry = find(reinterpret_cast<const char16_t*>(iid.utf16()));
    // An id that was only offered has an entry with 0 queries. An id that was never offered nor
    // asked for also gives 0.
    return entry ? entry->queries : 0;
}

AttributeGroupImpl::AttributeGroupImpl(const QString& name) : name_(toW(name)) { Census::made("AttributeGroup"); }
AttributeGroupImpl::~AttributeGroupImpl() { Census::destroyed("AttributeGroup"); }

// A feature set passes when it holds every required feature, at least one oneOf feature when that
// list is non-empty, and nothing outside allowed, required and oneOf. Example: with required {A},
// oneOf {B, C} and allowed {D}, the set {A, B, D} passes. {A, D} fails on oneOf, and {A, B, E}
// fails on E.
bool AttributeGroupImpl::admits(const std::vector<vq::variable::Feature*>& features) const
{
    for (const vq::variable::Feature* r : required_) {
        bool found = false;
        for (const vq::variable::Feature* f : features)
            found = found || f->getName() == r->getName();
        if (!found)
            return false;
    }
    if (!oneOf_.empty()) {
        bool any = false;
        for (const vq::variable::Feature* f : features)
            any = any || contains(oneOf_, f);
        if (!any)
            return false;
    }
    for (const vq::variable::Feature* f : features)
        if (!contains(allowed_, f) && !contains(required_, f) && !contains(oneOf_, f))
            return false;
    return true;
}

bool AttributeGroupImpl::hasContext(const vq::variable::ConfigurationContext* context) const
{
    return admitsAll(contexts_, context);
}

VariableTypeImpl::VariableTypeImpl(const QString& key, const QString& displayName)
    : key_(toW(key)), displayName_(toW(displayName))
{
    Census::made("VariableType");
}
VariableTypeImpl::~VariableTypeImpl() { Census::destroyed("VariableType"); }

bool VariableTypeImpl::hasContext(const vq::variable::ConfigurationContext* context) const
{
    return admitsAll(contexts_, context);
}

ValueAccessorImpl::ValueAccessorImpl(const QString& key) : key_(key) { Census::made("AttributeValueAccessor"); }
ValueAccessorImpl::~ValueAccessorImpl() { Census::destroyed("AttributeValueAccessor"); }

void ValueAccessorImpl::get(vq::variable::AttributeValue* out, vq::variable::Configuration* configuration) const
{
    if (!out)
        return;
    // out is cleared first, so a configuration that is not a ConfigurationImpl, or that has no
    // stored value, reads as unset false.
    out->value = false;
    out->isSet = false;
    auto* c = dynamic_cast<ConfigurationImpl*>(configuration);
    if (c && c->attribute(key_, &out->value))
        out->isSet = true;
}

void ValueAccessorImpl::set(bool value, vq::variable::Configuration* configuration) const
{
    // Only a ConfigurationImpl is written to; any other configuration is ignored without an error.
    if (auto* c = dynamic_cast<ConfigurationImpl*>(configuration))
        c->setAttribute(key_, value);
}

void ValueAccessorImpl::reset(vq::variable::Configuration* configuration) const
{
    if (auto* c = dynamic_cast<ConfigurationImpl*>(configuration))
        c->resetAttribute(key_);
}

// The feature and the accessor are borrowed. The registry owns the accessor and destroys
// attributes before accessors.
SupportedAttributeImpl::SupportedAttributeImpl(vq::variable::Feature* feature, bool defaultValue, bool editable,
                                               ValueAccessorImpl* accessor)
    : feature_(feature), default_(defaultValue), editable_(editable), accessor_(accessor)
{
    Census::made("SupportedAttribute");
}
SupportedAttributeImpl::~SupportedAttributeImpl() { Census::destroyed("SupportedAttribute"); }

MappingImpl::MappingImpl(int id, vq::variable::AttributeGroup* group, vq::variable::VariableType* type, bool fixed)
    : id_(id), group_(group), type_(type), fixed_(fixed)
{
    Census::made("VariableMapping");
}
MappingImpl::~MappingImpl()
{
    defaults_.clear();
    values_.clear();
    Census::destroyed("VariableMapping");
}

void MappingImpl::addEntry(const QString& key, const vq::variable::DefaultValue* value)
{
    vq::variable::DefaultValueEntry entry;
    entry.key = toW(key);
    entry.value = value;
    defaults_.push_back(entry);
}

FeatureRegistryImpl::FeatureRegistryImpl() { Census::made("FeatureRegistry"); }

FeatureRegistryImpl::~FeatureRegistryImpl()
{
    // Mappings and attributes point at the rest; they go first.
    mappings_.clear();
    attributes_.clear();
    accessors_.clear();
    groups_.clear();
    types_.clear();
    features_.clear();
    contexts_.clear();
    Census::destroyed("FeatureRegistry");
}

vq::variable::Feature* FeatureRegistryImpl::findFeature(const vq::qel::WChar* name) const
{
    // The call is counted before the null check, so a null name still shows in
    // calls("findFeature").
    ++calls_[QStringLiteral("findFeature")];
    if (!name)
        return nullptr;
    const vq::qel::WString wanted(name);
    for (const auto& f : features_)
        if (f->getName() == wanted)
            return f.get();
    return nullptr;
}

void FeatureRegistryImpl::findAttributeGroups(vq::qel::DLLVector<vq::variable::AttributeGroup*>* out,
                                              const vq::qel::DLLVector<vq::variable::Feature*>& features) const
{
    ++calls_[QStringLiteral("findAttributeGroups")];
    if (!out)
        return;
    // A feature set: a feature listed twice counts once.
    std::vector<vq::variable::Feature*> set;
    // Deduplication keeps the first object with each name, in the caller's order.
    for (vq::variable::Feature* f : features) {
        bool seen = false;
        for (const vq::variable::Feature* s : set)
            seen = seen || s->getName() == f->getName();
        if (!seen)
            set.push_back(f);
    }
    // The result is built in a local and assigned whole. *out's previous contents are therefore
    // replaced by exactly the admitting groups, in registry order.
    vq::qel::DLLVector<vq::variable::AttributeGroup*> found;
    for (const auto& g : groups_)
        if (g->admits(set))
            found.push_back(g.get());
    *out = found;
}

void FeatureRegistryImpl::findMappings(vq::qel::DLLVector<vq::variable::VariableMapping*>* out,
                                       vq::variable::AttributeGroup* group, vq::variable::VariableType* type,
                                       vq::variable::ConfigurationContext* context) const
{
    ++calls_[QStringLiteral("findMappings")];
    if (out)
        *out = collectMappings(group, type, context);
}

// A null group, type or context acts as a wildcard. Group and type match by pointer identity. With
// a context, both the mapping's group and its type must admit it, and the static_casts require
// every registered mapping to use this registry's Impl classes.
vq::qel::DLLVector<vq::variable::VariableMapping*> FeatureRegistryImpl::collectMappings(
    vq::variable::AttributeGroup* group, vq::variable::VariableType* type,
    vq::variable::ConfigurationContext* context) const
{
    vq::qel::DLLVector<vq::variable::VariableMapping*> found;
    for (const auto& m : mappings_) {
        if (group && m->getAttributeGroup() != group)
            continue;
        if (type && m->getVariableType() != type)
            continue;
        if (context) {
            auto* g = static_cast<AttributeGroupImpl*>(m->getAttributeGroup());
            auto* t = static_cast<VariableTypeImpl*>(m->getVariableType());
            if (!g->hasContext(context) || !t->hasContext(context))
                continue;
        }
        found.push_back(m.get());
    }
    return found;
}

vq::variable::VariableMapping* FeatureRegistryImpl::findMapping(vq::variable::Configuration* configuration) const
{
    ++calls_[QStringLiteral("findMapping")];
    // The configuration needs both a group and a type. A null context matches any mapping, and of
    // several matches the earliest added wins.
    if (!configuration || !configuration->getAttributeGroup() || !configuration->getVariableType())
        return nullptr;
    const auto found = collectMappings(configuration->getAttributeGroup(), configuration->getVariableType(),
                                       configuration->getContext());
    return found.empty() ? nullptr : found.front();
}

FeatureImpl* FeatureRegistryImpl::feature(const QString& name) const
{
    // The uncounted search is used, so host-side lookups do not show in calls("findFeature").
    return static_cast<FeatureImpl*>(findFeatureQuiet(name));
}

vq::variable::Feature* FeatureRegistryImpl::findFeatureQuiet(const QString& name) const
{
    const vq::qel::WString wanted = toW(name);
    for (const auto& f : features_)
        if (f->getName() == wanted)
            return f.get();
    return nullptr;
}

AttributeGroupImpl* FeatureRegistryImpl::group(const QString& name) const
{
    const vq::qel::WString wanted = toW(name);
    for (const auto& g : groups_)
        if (g->getName() == wanted)
            return g.get();
    return nullptr;
}

VariableTypeImpl* FeatureRegistryImpl::type(const QString& key) const
{
    const vq::qel::WString wanted = toW(key);
    for (const auto& t : types_)
        if (t->getKey() == wanted)
            return t.get();
    return nullptr;
}

ContextImpl* FeatureRegistryImpl::context(const QString& name) const
{
    const vq::qel::WString wanted = toW(name);
    for (const auto& c : contexts_)
        if (c->getName() == wanted)
            return c.get();
    return nullptr;
}

MappingImpl* FeatureRegistryImpl::mapping(int id) const
{
    // The first mapping with the id is returned; add does not check ids for uniqueness.
    for (const auto& m : mappings_)
        if (m->getId() == id)
            return m.get();
    return nullptr;
}

ContextImpl* FeatureRegistryImpl::add(std::unique_ptr<ContextImpl> context)
{
    // The order of addition is the search order for every lookup, so the first of two same-named
    // entries shadows the second.
    contexts_.push_back(std::move(context));
    return contexts_.back().get();
}

FeatureImpl* FeatureRegistryImpl::add(std::unique_ptr<FeatureImpl> feature)
{
    features_.push_back(std::move(feature));
    return features_.back().get();
}

AttributeGroupImpl* FeatureRegistryImpl::add(std::unique_ptr<AttributeGroupImpl> group)
{
    groups_.push_back(std::move(group));
    return groups_.back().get();
}

VariableTypeImpl* FeatureRegistryImpl::add(std::unique_ptr<VariableTypeImpl> type)
{
    types_.push_back(std::move(type));
    return types_.back().get();
}

MappingImpl* FeatureRegistryImpl::add(std::unique_ptr<MappingImpl> mapping)
{
    mappings_.push_back(std::move(mapping));
    return mappings_.back().get();
}

SupportedAttributeImpl* FeatureRegistryImpl::add(std::unique_ptr<SupportedAttributeImpl> attribute)
{
    attributes_.push_back(std::move(attribute));
    return attributes_.back().get();
}

ValueAccessorImpl* FeatureRegistryImpl::add(std::unique_ptr<ValueAccessorImpl> accessor)
{
    accessors_.push_back(std::move(accessor));
    return accessors_.back().get();
}

int FeatureRegistryImpl::calls(const QString& operation) const
{
    // An operation never called gives 0. find does not insert a key, unlike the operator[] the
    // counters use.
    auto it = calls_.find(operation);
    return it == calls_.end() ? 0 : it->second;
}

} // namespace tsvhost
