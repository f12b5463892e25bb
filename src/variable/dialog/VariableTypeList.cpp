// Which mappings of the registry suit the working copy, and which mapping a
// variable-type row stands for.
#include "variable/dialog/VariableTypeList.h"

#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/dialog/FeatureCheck.h"
#include "vq/qel/CompareNoCase.h"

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

// The name order that every lookup, merge and merge-style walk in this file expects its lists to
// be sorted by.
bool nameLess(const Feature* a, const Feature* b)
{
    return a->getName() < b->getName();
}

// Position of a feature with that name in a list sorted by name, or -1.
int64 findByName(const std::vector<Feature*>& list, const WString& name)
{
    // A binary search, so the list must be sorted by name; with duplicate names the first one is
    // found.
    auto it = std::lower_bound(list.begin(), list.end(), name,
                               [](const Feature* f, const WString& n) { return f->getName() < n; });
    if (it == list.end() || !((*it)->getName() == name))
        return -1;
    return it - list.begin();
}

bool listsContext(const DLLVector<ConfigurationContext*>& contexts, const WString& name)
{
    // The contexts must be sorted by name for this binary search to find them.
    auto it = std::lower_bound(contexts.begin(), contexts.end(), name,
                               [](const ConfigurationContext* c, const WString& n) { return c->getName() < n; });
    return it != contexts.end() && (*it)->getName() == name;
}

// True when every feature of `inner` is in `outer` (both sorted by name).
bool featuresWithin(const DLLVector<Feature*>& inner, const DLLVector<Feature*>& outer)
{
    // Walks both lists once in step: o only moves forward, so each outer feature can match at most
    // one inner feature. Example: inner {B, D} against outer {A, B, C, D} skips A, matches B,
    // skips C, matches D and gives true; inner {B, B} against outer {B} fails at the second B.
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

// The mapping's variable type and attribute group both list the context.
bool mappingInContext(VariableMapping* mapping, ConfigurationContext* context)
{
    AttributeGroup* group = mapping->getAttributeGroup();
    VariableType* type = mapping->getVariableType();
    // A mapping missing its group or its type, or a null context, is never in context.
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
    // std::merge is stable and puts the first range's element before an equal one from the second,
    // and std::unique keeps the first of each run, so the subset's feature wins on a shared name.
    // Example: subset {B}, others {A, B'} merge to {A, B, B'} and leave {A, B}.
    std::merge(subset.begin(), subset.end(), others.begin(), others.end(), std::back_inserter(merged), nameLess);
    merged.erase(std::unique(merged.begin(), merged.end(),
                             [](const Feature* a, const Feature* b) { return a->getName() == b->getName(); }),
                 merged.end());
    DLLVector<Feature*> set;
    for (Feature* f : merged)
        set.push_back(f);
    return set;
}

// An empty feature list counts as supporting any data type.
bool allSupportDataType(const DLLVector<Feature*>& features, ZtVariant* dataType, Configuration* copy)
{
    for (Feature* f : features)
        if (!supportsDataType(f, dataType, copy))
            return false;
    return true;
}

// The configuration's features that are not the page's own.
std::vector<Feature*> featuresBesidesPages(Configuration* copy, const DLLVector<WString>& own)
{
    std::vector<Feature*> others;
    if (!copy)
        return others;
    // own must be sorted for binary_search; null entries of the configuration are skipped.
    for (Feature* f : copy->getFeatures())
        if (f && !std::binary_search(own.begin(), own.end(), f->getName()))
            others.push_back(f);
    return others;
}

// Both mappings must have a variable type, which assign guarantees; sameKeyEnd uses this same
// function so rows group exactly as the sort ordered them.
int32 compareKeys(const VariableMapping* a, const VariableMapping* b)
{
    const WString& x = a->getVariableType()->getKey();
    const WString& y = b->getVariableType()->getKey();
    return vq::qel::compareRangesNoCaseOrThrow(x.data(), x.end(), y.data(), y.end());
}

} // namespace

// Consumes the feature set in three passes: each required feature must be present and is removed;
// every one-of feature present is removed; every feature left must then appear in the allowed
// list.
int matchAttributeGroup(AttributeGroup* group, const DLLVector<Feature*>& features,
                        DLLVector<Feature*>* extra, DLLVector<Feature*>* chosen)
{
    std::vector<Feature*> rest(features.begin(), features.end());

    for (Feature* required : group->getRequiredFeatures()) {
        // findByName needs rest sorted by name; erase keeps the order, so rest stays sorted
        // through both passes.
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
        // A non-empty one-of list with none of its features present rejects the set; an empty
        // one-of list demands nothing.
        if (oneOf.empty())
            return -1;
    }

    const DLLVector<Feature*>& allowed = group->getAllowedFeatures();
    // Merge-style walk: rest and allowed must both be sorted by name, so a name below the current
    // allowed name cannot appear later and rejects at once. Example: rest {B, D} against allowed
    // {A, B, C, D} gives 0; rest {B} against allowed {C} gives -1 at the first comparison.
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

    // Outputs are built in locals and swapped in, so they are only touched on success.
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

// Both mappings must have an attribute group, which is read without a check. Candidates equal on
// all three keys give false both ways, so a stable sort keeps them in mapping order. Example:
// feature counts 3 and 2 put the 3 first, whatever the groups hold.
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

void VariableTypeList::assign(const DLLVector<VariableMapping*>& found)
{
    // Rebuilt from scratch, and the compatibility flags are reset to the new size, since old
    // indices no longer name the same mappings.
    all.clear();
    // A mapping without a variable type has no row to stand in.
    for (VariableMapping* mapping : found)
        if (mapping && mapping->getVariableType())
            all.push_back(mapping);
    // A comparison the platform cannot make stops the sort with its error:
    // taken as "equal" it would break the order the sort relies on.
    std::sort(all.begin(), all.end(), [](VariableMapping* a, VariableMapping* b) {
        return compareKeys(a, b) < 0;
    });
    // compatibleMappings must keep this size: markCompatible indexes it without a bounds check.
    mappingCount = all.size();
    compatibleMappings.assign(mappingCount, false);
    compatibleMappingMask = 0;
}

void VariableTypeList::clear()
{
    // Only the mapping list and its count are reset; flags, current mapping and the subset cache
    // keep their values.
    all.clear();
    mappingCount = 0;
}

bool VariableTypeList::isCompatible(uint64 index) const
{
    // Out-of-range indices read as incompatible.
    return index < compatibleMappings.size() && compatibleMappings[index];
}

uint64 VariableTypeList::sameKeyEnd(uint64 first) const
{
    // Requires first < mappingCount and returns at least first + 1. Example: keys {a, b, b, c}
    // with first 1 gives 3.
    uint64 end = first + 1;
    while (end < mappingCount && compareKeys(all[first], all[end]) == 0)
        ++end;
    return end;
}

// Each row stores its first mapping index; a row's range ends where the next row's begins, and the
// last row runs to mappingCount. Example: rows starting at 0, 2 and 5 with 7 mappings give [0, 2),
// [2, 5) and [5, 7). An invalid row gives mappingCount, an empty range.
uint64 VariableTypeList::rowFirstMapping(int row) const
{
    if (!rows || row < 0 || row >= rows->rowCount())
        return mappingCount;
    return rows->item(row)->data(kRowDataRole).toULongLong();
}

uint64 VariableTypeList::rowEndMapping(int row) const
{
    if (!rows || row < 0 || row + 1 >= rows->rowCount())
        return mappingCount;
    return rows->item(row + 1)->data(kRowDataRole).toULongLong();
}

void VariableTypeList::buildFeatureSubsetCache(FeatureRegistry* featureRegistry,
                                               const DLLVector<WString>& own)
{
    // Built only once: later calls with other page features keep the first cache.
    if (featureSubsetCacheBuilt || !featureRegistry)
        return;
    const uint32 n = own.size();
    // Subset j holds feature k when bit k of j is set. Example: own {X, Y} gives subsets 0 to 3 as
    // {}, {X}, {Y}, {X, Y}. Names the registry does not know are left out, so two subsets can come
    // out equal.
    const int32 subsetCount = 1 << n;
    featureSubsetCache.assign(static_cast<size_t>(subsetCount), DLLVector<Feature*>());
    for (int32 j = 0; j < subsetCount; ++j)
        for (uint32 k = 0; k < n; ++k)
            if (j & (1 << k))
                if (Feature* f = featureRegistry->findFeature(own[k].c_str()))
                    featureSubsetCache[j].push_back(f);
    featureSubsetCacheBuilt = true;
}

bool VariableTypeList::mappingAdmitsConfiguration(VariableMapping* mapping, const std::vector<Feature*>& others,
                                                  Configuration* copy) const
{
    ZtVariant* dataType = copy ? copy->getDataType() : nullptr;
    // Tries every subset, the empty one included, and stops at the first whose merge with the
    // other features passes both checks. With no cache built, as without a registry, the loop does
    // not run and the result is false.
    for (const DLLVector<Feature*>& subset : featureSubsetCache) {
        const DLLVector<Feature*> set = mergeFeatures(subset, others);
        if (matchAttributeGroup(mapping->getAttributeGroup(), set, nullptr, nullptr) == 0
            && allSupportDataType(set, dataType, copy))
            return true;
    }
    return false;
}

void VariableTypeList::markCompatible(uint64 index)
{
    // The mask only records that some mapping with that residue is compatible: markCompatible(35)
    // sets bit 3, as markCompatible(3) does. index must be below compatibleMappings.size().
    compatibleMappingMask |= uint64(1) << (index % 32);
    compatibleMappings[index] = true;
}

int VariableTypeList::offerOnlyFixedMapping(VariableMapping* current)
{
    int selected = -1;
    for (int r = 0; r < rows->rowCount(); ++r) {
        QStandardItem* item = rows->item(r);
        bool found = false;
        // Once a match is found, selected is no longer negative and the inner loops of later rows
        // stop at once, so a single mapping is marked and every other row is disabled; an id found
        // in no row disables all rows and gives -1.
        for (uint64 i = rowFirstMapping(r), end = rowEndMapping(r); selected < 0 && i < end; ++i) {
            if (all[i]->getId() == current->getId()) {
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

int VariableTypeList::offerCompatibleMappings(Configuration* copy, VariableMapping* current,
                                              FeatureRegistry* registry, const DLLVector<WString>& pageFeatures)
{
    // The working copy's features but the page's own, which are free to come
    // and go with the variable type.
    const std::vector<Feature*> others = featuresBesidesPages(copy, pageFeatures);
    // Runs on the first call only; the registry is needed here just for that.
    buildFeatureSubsetCache(registry, pageFeatures);
    ConfigurationContext* context = copy ? copy->getContext() : nullptr;

    int selected = -1;
    for (int r = 0; r < rows->rowCount(); ++r) {
        bool anyCompatible = false;
        bool allFixed = true;
        const uint64 first = rowFirstMapping(r);
        const uint64 end = rowEndMapping(r);
        for (uint64 i = first; i < end; ++i) {
            VariableMapping* mapping = all[i];
            // mappingInContext is tested first, so a mapping without an attribute group never
            // reaches matchAttributeGroup.
            if (!mappingInContext(mapping, context) || !mappingAdmitsConfiguration(mapping, others, copy))
                continue;
            anyCompatible = true;
            markCompatible(i);
            // allFixed stays true for a row with no compatible mapping, but such a row is disabled
            // anyway because anyCompatible is false.
            allFixed = allFixed && mapping->isFixed();
            if (current && mapping->getId() == current->getId()) {
                currentMapping = static_cast<int64>(i);
                selected = r;
            }
        }
        // update reset currentMapping to -1 and only this loop sets it, so holdsCurrent is true
        // just for the row where the current mapping was found.
        const bool holdsCurrent =
            currentMapping >= 0 && uint64(currentMapping) >= first && uint64(currentMapping) < end;
        // A row of fixed mappings only is offered when it holds the current one.
        rows->item(r)->setEnabled(anyCompatible && (holdsCurrent || !allFixed));
    }
    return selected;
}

int VariableTypeList::update(Configuration* copy, FeatureRegistry* registry, const DLLVector<WString>& pageFeatures)
{
    VariableMapping* current = (registry && copy) ? registry->findMapping(copy) : nullptr;
    // All compatibility state is reset before either path, so flags from an earlier configuration
    // never linger; without rows that reset is all that happens.
    compatibleMappingMask = 0;
    compatibleMappings.assign(mappingCount, false);
    currentMapping = -1;
    if (!rows)
        return -1;

    return current && current->isFixed() ? offerOnlyFixedMapping(current)
                                          : offerCompatibleMappings(copy, current, registry, pageFeatures);
}

// A disabled or empty row gives -1; a single compatible mapping is returned directly; with
// several, only those whose own features all lie within the working copy's are ranked, and the
// best by rankBefore wins. Example: candidates with 2 and 3 features, both within the copy, give
// the 3-feature one.
int VariableTypeList::selectMappingForRow(int row, Configuration* workingCopy) const
{
    if (!rows || row < 0 || row >= rows->rowCount())
        return -1;
    if (!rows->item(row)->isEnabled())
        return -1;
    const uint64 first = rowFirstMapping(row);
    // Clamped so that a stored first index past mappingCount yields an empty range rather than
    // reads past all.
    const uint64 end = std::min<uint64>(rowEndMapping(row), mappingCount);
    if (first >= end)
        return -1;
    if (first + 1 == end && isCompatible(first))
        return static_cast<int>(first);

    int found = 0;
    uint64 only = 0;
    // Counting stops at two: only whether there are none, one or several matters.
    for (uint64 i = first; i < end && found < 2; ++i) {
        if (isCompatible(i)) {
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
    // Without a working copy only mappings that have no features at all pass featuresWithin.
    const DLLVector<Feature*>& own = workingCopy ? workingCopy->getFeatures() : noFeatures;
    std::list<TypeRank> ranks;
    for (uint64 i = first; i < end; ++i) {
        if (!isCompatible(i))
            continue;
        VariableMapping* mapping = all[i];
        const DLLVector<Feature*>& features = mapping->getFeatures();
        if (!featuresWithin(features, own))
            continue;
        ranks.push_back(TypeRank{mapping, features.size(), i});
    }
    if (ranks.empty())
        return -1;
    // Candidates that rank equal keep ascending mapping order, so the lowest index among them is
    // chosen.
    if (ranks.size() >= 2)
        ranks.sort(rankBefore); // stable
    return static_cast<int>(ranks.front().index);
}

} // namespace dialog
} // namespace variable
} // namespace vq
