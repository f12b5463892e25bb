// The General page's variable-type list: which mappings suit the working copy,
// which mapping a row stands for, and the change of the variable type.
#include "variable/dialog/GeneralPage.h"

#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/dialog/FeatureCheck.h"
#include "variable/dialog/UnblockSignalsGuard.h"
#include "vq/qel/ReleaseAssert.h"

#include <QComboBox>
#include <QStandardItemModel>

#include <algorithm>
#include <list>

namespace vq {
namespace variable {
namespace dialog {

using vq::qel::DLLVector;
using vq::qel::int32;
using vq::qel::int64;
using vq::qel::uint32;
using vq::qel::uint64;
using vq::qel::WString;

namespace {

const char* const kSource = "variable/dialog/GeneralPage";

const WString& emptyText()
{
    static const WString empty;
    return empty;
}

const WString& keyOf(const VariableMappingSupportedAttribute* attribute)
{
    Feature* feature = attribute ? attribute->getFeature() : nullptr;
    return feature ? feature->getKey() : emptyText();
}

bool nameLess(const Feature* a, const Feature* b)
{
    return a->getName() < b->getName();
}

// Position of a feature with that name in a list sorted by name, or -1.
int64 findByName(const std::vector<Feature*>& list, const WString& name)
{
    auto it = std::lower_bound(list.begin(), list.end(), name,
                               [](const Feature* f, const WString& n) { return f->getName() < n; });
    if (it == list.end() || !((*it)->getName() == name))
        return -1;
    return it - list.begin();
}

bool listsContext(const DLLVector<ConfigurationContext*>& contexts, const WString& name)
{
    auto it = std::lower_bound(contexts.begin(), contexts.end(), name,
                               [](const ConfigurationContext* c, const WString& n) { return c->getName() < n; });
    return it != contexts.end() && (*it)->getName() == name;
}

// True when every feature of `inner` is in `outer` (both sorted by name).
bool featuresWithin(const DLLVector<Feature*>& inner, const DLLVector<Feature*>& outer)
{
    const Feature* const* o = outer.begin();
    for (const Feature* f : inner) {
        while (o != outer.end() && (*o)->getName() < f->getName())
            ++o;
        if (o == outer.end() || !((*o)->getName() == f->getName()))
            return false;
        ++o;
    }
    return true;
}

// Below `attribute` on the walk's current path, keyed like `attribute`:
// the children relation comes from the host and may hold a cycle.
bool onPath(const std::vector<const VariableMappingSupportedAttribute*>& path,
            const VariableMappingSupportedAttribute* attribute)
{
    for (const VariableMappingSupportedAttribute* a : path)
        if (a == attribute || keyOf(a) == keyOf(attribute))
            return true;
    return false;
}

void applyDefaults(const VariableMappingSupportedAttribute* attribute, Configuration* configuration,
                   DLLVector<const VariableMappingSupportedAttribute*>* visited,
                   std::vector<const VariableMappingSupportedAttribute*>& path)
{
    if (!attribute)
        return;
    for (const VariableMappingSupportedAttribute* done : *visited)
        if (keyOf(done) == keyOf(attribute))
            return;
    if (onPath(path, attribute))
        return;
    path.push_back(attribute);
    for (const VariableMappingSupportedAttribute* child : attribute->getChildren())
        applyDefaults(child, configuration, visited, path);
    path.pop_back();
    AttributeValueAccessor* accessor = attribute->getValueAccessor();
    if (!accessor)
        return;
    accessor->set(attribute->getDefault(), configuration);
    visited->push_back(attribute);
}

bool contains(const VariableMappingSupportedAttribute* attribute, const WString& key,
              std::vector<const VariableMappingSupportedAttribute*>& path)
{
    if (onPath(path, attribute))
        return false;
    path.push_back(attribute);
    bool found = false;
    for (const VariableMappingSupportedAttribute* child : attribute->getChildren()) {
        if (!child)
            continue;
        if (keyOf(child) == key || contains(child, key, path)) {
            found = true;
            break;
        }
    }
    path.pop_back();
    return found;
}

} // namespace

int matchAttributeGroup(AttributeGroup* group, const DLLVector<Feature*>& features,
                        DLLVector<Feature*>* extra, DLLVector<Feature*>* chosen)
{
    std::vector<Feature*> rest(features.begin(), features.end());

    for (Feature* required : group->getRequiredFeatures()) {
        const int64 at = findByName(rest, required->getName());
        if (at < 0)
            return -1;
        rest.erase(rest.begin() + at);
    }

    std::vector<Feature*> oneOf;
    const DLLVector<Feature*>& oneOfList = group->getOneOfFeatures();
    if (!oneOfList.empty()) {
        for (Feature* candidate : oneOfList) {
            const int64 at = findByName(rest, candidate->getName());
            if (at < 0)
                continue;
            rest.erase(rest.begin() + at);
            oneOf.push_back(candidate);
        }
        if (oneOf.empty())
            return -1;
    }

    const DLLVector<Feature*>& allowed = group->getAllowedFeatures();
    const Feature* const* a = allowed.begin();
    for (const Feature* f : rest) {
        for (;;) {
            if (a == allowed.end())
                return -1;
            if (f->getName() < (*a)->getName())
                return -1;
            if (f->getName() == (*a)->getName()) {
                ++a;
                break;
            }
            ++a;
        }
    }

    if (extra) {
        DLLVector<Feature*> out;
        for (Feature* f : rest)
            out.push_back(f);
        extra->swap(out);
    }
    if (chosen) {
        DLLVector<Feature*> out;
        for (Feature* f : oneOf)
            out.push_back(f);
        chosen->swap(out);
    }
    return 0;
}

bool rankBefore(const TypeRank& a, const TypeRank& b)
{
    if (a.featureCount != b.featureCount)
        return a.featureCount > b.featureCount;
    AttributeGroup* ga = a.mapping->getAttributeGroup();
    AttributeGroup* gb = b.mapping->getAttributeGroup();
    const uint32 ra = ga->getRequiredFeatures().size();
    const uint32 rb = gb->getRequiredFeatures().size();
    if (ra != rb)
        return ra < rb;
    return ga->getAllowedFeatures().size() < gb->getAllowedFeatures().size();
}

void applyAttributeDefaults(const VariableMappingSupportedAttribute* attribute, Configuration* configuration,
                            DLLVector<const VariableMappingSupportedAttribute*>* visited)
{
    std::vector<const VariableMappingSupportedAttribute*> path;
    applyDefaults(attribute, configuration, visited, path);
}

bool attributeContains(const VariableMappingSupportedAttribute* attribute,
                       const VariableMappingSupportedAttribute* other)
{
    if (!attribute || !other)
        return false;
    std::vector<const VariableMappingSupportedAttribute*> path;
    return contains(attribute, keyOf(other), path);
}

std::vector<uint32> attributeSaveOrder(const std::vector<const VariableMappingSupportedAttribute*>& attributes)
{
    const uint32 count = static_cast<uint32>(attributes.size());
    std::vector<uint32> order;
    order.reserve(count);
    // 0 not yet saved, 1 in progress (its children are being saved), 2 saved.
    std::vector<unsigned char> state(count, 0);

    struct Walk {
        const std::vector<const VariableMappingSupportedAttribute*>& attributes;
        std::vector<unsigned char>& state;
        std::vector<uint32>& order;
        void save(uint32 u)
        {
            state[u] = 1;
            if (const VariableMappingSupportedAttribute* attribute = attributes[u]) {
                for (const VariableMappingSupportedAttribute* child : attribute->getChildren()) {
                    const WString& key = keyOf(child);
                    for (uint32 v = 0; v < attributes.size(); ++v) {
                        if (attributes[v] && keyOf(attributes[v]) == key) {
                            if (state[v] == 0)
                                save(v);
                            break;
                        }
                    }
                }
            }
            state[u] = 2;
            order.push_back(u);
        }
    } walk{attributes, state, order};

    for (uint32 u = 0; u < count; ++u)
        if (state[u] == 0)
            walk.save(u);
    return order;
}

bool GeneralPage::isMappingCompatible(uint64 index) const
{
    return index < compatibleMappings.size() && compatibleMappings[index];
}

uint64 GeneralPage::rowFirstMapping(int row) const
{
    if (!varTypeModel || row < 0 || row >= varTypeModel->rowCount())
        return mappingCount;
    return varTypeModel->item(row)->data(kRowDataRole).toULongLong();
}

uint64 GeneralPage::rowEndMapping(int row) const
{
    if (!varTypeModel || row < 0 || row + 1 >= varTypeModel->rowCount())
        return mappingCount;
    return varTypeModel->item(row + 1)->data(kRowDataRole).toULongLong();
}

void GeneralPage::showVarTypeRow(int row)
{
    if (!varTypeCombo)
        return;
    varTypeCombo->blockSignals(true);
    unblockSignalsGuard guard(varTypeCombo);
    varTypeCombo->setCurrentIndex(row);
}

namespace {

// The mapping's variable type and attribute group both list the context.
bool mappingInContext(VariableMapping* mapping, ConfigurationContext* context)
{
    AttributeGroup* group = mapping->getAttributeGroup();
    VariableType* type = mapping->getVariableType();
    if (!context || !group || !type)
        return false;
    const WString& contextName = context->getName();
    return listsContext(type->getContexts(), contextName) && listsContext(group->getContexts(), contextName);
}

// The subset's features with the others, sorted by name; a name in both
// lists is taken once, from the subset.
DLLVector<Feature*> mergeFeatures(const DLLVector<Feature*>& subset, const std::vector<Feature*>& others)
{
    std::vector<Feature*> merged;
    merged.reserve(subset.size() + others.size());
    std::merge(subset.begin(), subset.end(), others.begin(), others.end(), std::back_inserter(merged), nameLess);
    merged.erase(std::unique(merged.begin(), merged.end(),
                             [](const Feature* a, const Feature* b) { return a->getName() == b->getName(); }),
                 merged.end());
    DLLVector<Feature*> set;
    for (Feature* f : merged)
        set.push_back(f);
    return set;
}

bool allSupportDataType(const DLLVector<Feature*>& features, ZtVariant* dataType, Configuration* copy)
{
    for (Feature* f : features)
        if (!supportsDataType(f, dataType, copy))
            return false;
    return true;
}

} // namespace

std::vector<Feature*> GeneralPage::featuresBesidesPages(Configuration* copy) const
{
    std::vector<Feature*> others;
    if (!copy)
        return others;
    const DLLVector<WString>& own = pageFeatures();
    for (Feature* f : copy->getFeatures())
        if (f && !std::binary_search(own.begin(), own.end(), f->getName()))
            others.push_back(f);
    return others;
}

void GeneralPage::buildFeatureSubsetCache(FeatureRegistry* featureRegistry)
{
    if (featureSubsetCacheBuilt || !featureRegistry)
        return;
    const DLLVector<WString>& own = pageFeatures();
    const uint32 n = own.size();
    const int32 subsetCount = 1 << n;
    featureSubsetCache.assign(static_cast<size_t>(subsetCount), DLLVector<Feature*>());
    for (int32 j = 0; j < subsetCount; ++j)
        for (uint32 k = 0; k < n; ++k)
            if (j & (1 << k))
                if (Feature* f = featureRegistry->findFeature(own[k].c_str()))
                    featureSubsetCache[j].push_back(f);
    featureSubsetCacheBuilt = true;
}

bool GeneralPage::mappingAdmitsConfiguration(VariableMapping* mapping, const std::vector<Feature*>& others,
                                             Configuration* copy) const
{
    ZtVariant* dataType = copy ? copy->getDataType() : nullptr;
    for (const DLLVector<Feature*>& subset : featureSubsetCache) {
        const DLLVector<Feature*> set = mergeFeatures(subset, others);
        if (matchAttributeGroup(mapping->getAttributeGroup(), set, nullptr, nullptr) == 0
            && allSupportDataType(set, dataType, copy))
            return true;
    }
    return false;
}

void GeneralPage::markCompatible(uint64 index)
{
    compatibleMappingMask |= uint64(1) << (index % 32);
    compatibleMappings[index] = true;
}

int GeneralPage::offerOnlyFixedMapping(VariableMapping* current)
{
    int selected = -1;
    for (int r = 0; r < varTypeModel->rowCount(); ++r) {
        QStandardItem* item = varTypeModel->item(r);
        bool found = false;
        for (uint64 i = rowFirstMapping(r), end = rowEndMapping(r); selected < 0 && i < end; ++i) {
            if (mappings[i]->getId() == current->getId()) {
                currentMapping = static_cast<int64>(i);
                markCompatible(i);
                selected = r;
                found = true;
            }
        }
        item->setEnabled(found);
    }
    return selected;
}

int GeneralPage::offerCompatibleMappings(Configuration* copy, VariableMapping* current)
{
    // The working copy's features but the page's own, which are free to come
    // and go with the variable type.
    const std::vector<Feature*> others = featuresBesidesPages(copy);
    buildFeatureSubsetCache(registry());
    ConfigurationContext* context = copy ? copy->getContext() : nullptr;

    int selected = -1;
    for (int r = 0; r < varTypeModel->rowCount(); ++r) {
        bool anyCompatible = false;
        bool allFixed = true;
        const uint64 first = rowFirstMapping(r);
        const uint64 end = rowEndMapping(r);
        for (uint64 i = first; i < end; ++i) {
            VariableMapping* mapping = mappings[i];
            if (!mappingInContext(mapping, context) || !mappingAdmitsConfiguration(mapping, others, copy))
                continue;
            anyCompatible = true;
            markCompatible(i);
            allFixed = allFixed && mapping->isFixed();
            if (current && mapping->getId() == current->getId()) {
                currentMapping = static_cast<int64>(i);
                selected = r;
            }
        }
        const bool holdsCurrent =
            currentMapping >= 0 && uint64(currentMapping) >= first && uint64(currentMapping) < end;
        // A row of fixed mappings only is offered when it holds the current one.
        varTypeModel->item(r)->setEnabled(anyCompatible && (holdsCurrent || !allFixed));
    }
    return selected;
}

void GeneralPage::updateVariableTypes(Configuration* copy)
{
    if (!varTypeCombo || !varTypeModel)
        return;
    varTypeCombo->blockSignals(true);
    unblockSignalsGuard guard(varTypeCombo);

    FeatureRegistry* featureRegistry = registry();
    VariableMapping* current = (featureRegistry && copy) ? featureRegistry->findMapping(copy) : nullptr;
    compatibleMappingMask = 0;
    compatibleMappings.assign(mappingCount, false);
    currentMapping = -1;

    const int selected = current && current->isFixed() ? offerOnlyFixedMapping(current)
                                                        : offerCompatibleMappings(copy, current);
    currentVarTypeRow = selected;
    varTypeCombo->setCurrentIndex(selected);
}

int GeneralPage::selectMappingForRow(int row)
{
    if (!varTypeModel || row < 0 || row >= varTypeModel->rowCount())
        return -1;
    if (!varTypeModel->item(row)->isEnabled())
        return -1;
    const uint64 first = rowFirstMapping(row);
    const uint64 end = std::min<uint64>(rowEndMapping(row), mappingCount);
    if (first >= end)
        return -1;
    if (first + 1 == end && isMappingCompatible(first))
        return static_cast<int>(first);

    int found = 0;
    uint64 only = 0;
    for (uint64 i = first; i < end && found < 2; ++i) {
        if (isMappingCompatible(i)) {
            if (found == 0)
                only = i;
            ++found;
        }
    }
    if (found == 0)
        return -1;
    if (found == 1)
        return static_cast<int>(only);

    static const DLLVector<Feature*> noFeatures;
    const DLLVector<Feature*>& own = workingCopy ? workingCopy->getFeatures() : noFeatures;
    std::list<TypeRank> ranks;
    for (uint64 i = first; i < end; ++i) {
        if (!isMappingCompatible(i))
            continue;
        VariableMapping* mapping = mappings[i];
        const DLLVector<Feature*>& features = mapping->getFeatures();
        if (!featuresWithin(features, own))
            continue;
        ranks.push_back(TypeRank{mapping, features.size(), i});
    }
    if (ranks.empty())
        return -1;
    if (ranks.size() >= 2)
        ranks.sort(rankBefore); // stable
    return static_cast<int>(ranks.front().index);
}

void GeneralPage::varTypeChanged(int row)
{
    if (row < 0)
        return;
    const int64 saved = currentMapping;
    try {
        const int m = selectMappingForRow(row);
        if (m < 0) {
            vq::qel::releaseAssert("m >= 0", "Invalid configuration.", kSource, 741);
            showVarTypeRow(currentVarTypeRow);
            return;
        }
        currentMapping = m;
        VariableMapping* mapping = mappings[static_cast<size_t>(m)];
        if (changeVariableType(mapping->getAttributeGroup(), mapping->getVariableType())) {
            currentVarTypeRow = row;
            showMappingUI(saved);
            updateDataTypes();
        } else {
            currentMapping = saved;
            showVarTypeRow(currentVarTypeRow);
        }
    } catch (...) {
        // Nothing may leave a slot. A change that did not complete shows the
        // row of the mapping the page holds.
        if (currentVarTypeRow != row) {
            currentMapping = saved;
            showVarTypeRow(currentVarTypeRow);
        }
    }
}

bool GeneralPage::changeVariableType(AttributeGroup* group, VariableType* type)
{
    FeatureRegistry* featureRegistry = registry();
    if (!workingCopy || !featureRegistry)
        return false;

    vq::qel::RefPointer<Configuration> copy;
    {
        Configuration* made = nullptr;
        workingCopy->createWorkingCopy(&made);
        copy.attach(made);
    }
    if (!copy) {
        const int code = workingCopy->getLastError();
        if (code != 0)
            showHostError(code);
        return false;
    }

    ConfigurationContext* context = copy->getContext();
    DLLVector<VariableMapping*> oldMappings;
    featureRegistry->findMappings(&oldMappings, copy->getAttributeGroup(), copy->getVariableType(), context);
    if (oldMappings.size() != 1)
        vq::qel::releaseAssert("oldMapping.size() == 1", "Invalid variable configuration.", kSource, 1102);
    DLLVector<VariableMapping*> newMappings;
    featureRegistry->findMappings(&newMappings, group, type, context);
    if (newMappings.size() != 1)
        vq::qel::releaseAssert("mappings.size() == 1", "Invalid variable configuration.", kSource, 1105);
    if (oldMappings.empty() || newMappings.empty())
        return false;
    VariableMapping* oldMapping = oldMappings[0];
    VariableMapping* newMapping = newMappings[0];

    // Every host operation leaves its own code; the first failure ends the change.
    Configuration* c = copy.get();
    int code = 0;
    auto failed = [&]() {
        code = c->getLastError();
        return code != 0;
    };
    bool stopped = false;
    if (oldMapping->getId() != newMapping->getId()) {
        for (const DefaultValueEntry& entry : oldMapping->getDefaultValues()) {
            c->removeDefaultValue(entry);
            if ((stopped = failed()))
                break;
        }
        if (!stopped) {
            for (const VariableMappingSupportedAttribute* attribute : oldMapping->getSupportedAttributes()) {
                if (!attribute)
                    continue;
                if (AttributeValueAccessor* accessor = attribute->getValueAccessor()) {
                    accessor->reset(c);
                    if ((stopped = failed()))
                        break;
                }
            }
        }
        if (!stopped) {
            c->setVariableType(group, type);
            stopped = failed();
        }
        if (!stopped) {
            for (const DefaultValueEntry& entry : newMapping->getDefaultValues()) {
                const DefaultValue* value = entry.value;
                if (!value)
                    continue;
                const void* payload = value->payload();
                switch (value->kind()) {
                case DefaultValue::Int64:
                    c->setDefaultValue(entry, static_cast<const std::int64_t*>(payload));
                    break;
                case DefaultValue::UInt64:
                    c->setDefaultValue(entry, static_cast<const std::uint64_t*>(payload));
                    break;
                case DefaultValue::Double:
                    c->setDefaultValue(entry, static_cast<const double*>(payload));
                    break;
                case DefaultValue::Text:
                    c->setDefaultValue(entry, static_cast<const vq::qel::String*>(payload));
                    break;
                case DefaultValue::Byte:
                    c->setDefaultValue(entry, static_cast<const std::uint8_t*>(payload));
                    break;
                default:
                    continue;
                }
                if ((stopped = failed()))
                    break;
            }
        }
        if (!stopped) {
            DLLVector<const VariableMappingSupportedAttribute*> visited;
            for (const VariableMappingSupportedAttribute* attribute : newMapping->getSupportedAttributes())
                applyAttributeDefaults(attribute, c, &visited);
            stopped = failed();
        }
    } else {
        stopped = failed();
    }
    if (stopped) {
        showHostError(code);
        return false;
    }

    workingCopy = std::move(copy);
    emit variableTypeChanged(workingCopy.get());
    return true;
}

} // namespace dialog
} // namespace variable
} // namespace vq
