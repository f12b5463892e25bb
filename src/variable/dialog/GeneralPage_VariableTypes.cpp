// The General page's variable-type list: the choice of a row, the change of
// the variable type and the attribute defaults that come with it.
#include "variable/dialog/GeneralPage.h"

#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/dialog/HostError.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/UnblockSignalsGuard.h"
#include "vq/qel/ReleaseAssert.h"

#include <QComboBox>
#include <QStandardItemModel>

#include <algorithm>
#include <exception>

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

// Source name passed with the release assertions below.
const char* const kSource = "variable/dialog/GeneralPage";

// The text of the exception in flight.
const char* failureText(const std::exception_ptr& failure)
{
    // An exception_ptr can only be inspected by rethrowing it: a std::exception gives its what()
    // text, and any other thrown type falls through to the fixed text.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "Unexpected error.";
}

// A function-local static, so keyOf can return a reference that stays valid after the call for
// attributes that have no key.
const WString& emptyText()
{
    static const WString empty;
    return empty;
}

// A null attribute and an attribute without a feature both get the empty key, so all such
// attributes compare equal by key.
const WString& keyOf(const VariableMappingSupportedAttribute* attribute)
{
    Feature* feature = attribute ? attribute->getFeature() : nullptr;
    return feature ? feature->getKey() : emptyText();
}

// Below `attribute` on the walk's current path, keyed like `attribute`:
// the children relation comes from the host and may hold a cycle.
bool onPath(const std::vector<const VariableMappingSupportedAttribute*>& path,
            const VariableMappingSupportedAttribute* attribute)
{
    // Identity or key: a different object carrying the same key as one on the path also counts,
    // which stops a cycle that runs through distinct objects.
    for (const VariableMappingSupportedAttribute* a : path)
        if (a == attribute || keyOf(a) == keyOf(attribute))
            return true;
    return false;
}

// Depth-first with children first: each child's default is set before its parent's. For parent P
// with child C and an empty `visited`, C is set, then P, leaving visited = [C, P].
void applyDefaults(const VariableMappingSupportedAttribute* attribute, Configuration* configuration,
                   DLLVector<const VariableMappingSupportedAttribute*>* visited,
                   std::vector<const VariableMappingSupportedAttribute*>& path)
{
    if (!attribute)
        return;
    // A key already set, under this or an earlier top attribute, is not set twice.
    for (const VariableMappingSupportedAttribute* done : *visited)
        if (keyOf(done) == keyOf(attribute))
            return;
    if (onPath(path, attribute))
        return;
    // The path holds only the current chain of ancestors; it is popped before the attribute's own
    // default is set.
    path.push_back(attribute);
    for (const VariableMappingSupportedAttribute* child : attribute->getChildren())
        applyDefaults(child, configuration, visited, path);
    path.pop_back();
    AttributeValueAccessor* accessor = attribute->getValueAccessor();
    // An attribute without an accessor is not recorded in `visited`, so it may be walked again
    // under another parent.
    if (!accessor)
        return;
    accessor->set(attribute->getDefault(), configuration);
    // A refused set throws ZTErrorException before the attribute is recorded, so the walk stops at
    // the first refusal.
    throwIfRefused(configuration);
    visited->push_back(attribute);
}

// Searches only the descendants: the starting attribute's own key is never compared. Null children
// are skipped, and a branch that loops back onto the path yields false.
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

// A fresh path for each top attribute, while `visited` is shared across calls.
void applyAttributeDefaults(const VariableMappingSupportedAttribute* attribute, Configuration* configuration,
                            DLLVector<const VariableMappingSupportedAttribute*>* visited)
{
    std::vector<const VariableMappingSupportedAttribute*> path;
    applyDefaults(attribute, configuration, visited, path);
}

// True when the key of `other` appears anywhere below `attribute`.
bool attributeContains(const VariableMappingSupportedAttribute* attribute,
                       const VariableMappingSupportedAttribute* other)
{
    if (!attribute || !other)
        return false;
    std::vector<const VariableMappingSupportedAttribute*> path;
    return contains(attribute, keyOf(other), path);
}

// Returns indices into `attributes` in post-order, so each attribute comes after the children it
// can match by key. For A at 0 with child B at 1: save(0) marks 0 in progress, finds B, and
// save(1) pushes 1, then 0 is pushed, giving [1, 0]. Each index appears exactly once. Children
// with no matching entry are ignored. A cycle ends at the entry still in progress, which then
// lands after the entry that points back to it.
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
                    // Only the first entry with the child's key is taken; the loop breaks even
                    // when that entry is already in progress or saved.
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

void GeneralPage::showVarTypeRow(int row)
{
    if (!varTypeCombo)
        return;
    // Blocked signals keep setCurrentIndex from emitting the change that would re-enter
    // varTypeChanged.
    varTypeCombo->blockSignals(true);
    unblockSignalsGuard guard(varTypeCombo);
    varTypeCombo->setCurrentIndex(row);
}

void GeneralPage::updateVariableTypes(Configuration* copy)
{
    if (!varTypeCombo || !varTypeModel)
        return;
    varTypeCombo->blockSignals(true);
    unblockSignalsGuard guard(varTypeCombo);

    // update rebuilds the rows from `copy` and returns the row to select. That row is recorded, so
    // a dropped or refused choice later returns to it.
    const int selected = variableTypes.update(copy, registry(), pageFeatures());
    currentVarTypeRow = selected;
    varTypeCombo->setCurrentIndex(selected);
}

int GeneralPage::selectMappingForRow(int row)
{
    return variableTypes.selectMappingForRow(row, workingCopy.get());
}

// `saved` is the mapping current before the choice and is what every rollback restores. A negative
// row means the combo has no selection and is ignored.
void GeneralPage::varTypeChanged(int row)
{
    if (row < 0)
        return;
    const Control variableType = pageControl(Control::VariableType);
    const int64 saved = variableTypes.current();
    bool changed = false;
    try {
        // After the run's ending a choice is dropped: the row shown before comes back.
        if (runEnded()) {
            showVarTypeRow(currentVarTypeRow);
            return;
        }
        const int m = selectMappingForRow(row);
        if (m < 0) {
            vq::qel::releaseAssert("m >= 0", "Invalid configuration.", kSource, 741);
            showVarTypeRow(currentVarTypeRow);
            return;
        }
        // The mapping becomes current before the change is tried; each refusal below puts `saved`
        // back.
        variableTypes.setCurrent(m);
        VariableMapping* mapping = variableTypes.mappings()[static_cast<size_t>(m)];
        if (changeVariableType(mapping->getAttributeGroup(), mapping->getVariableType())) {
            // `changed` is set before the page is redrawn, so a throw from showMappingUI or
            // updateDataTypes is reported and holds OK instead of rolling back a working copy that
            // has already been replaced.
            changed = true;
            currentVarTypeRow = row;
            showMappingUI(saved);
            updateDataTypes();
        } else {
            variableTypes.setCurrent(saved);
            showVarTypeRow(currentVarTypeRow);
            return;
        }
    } catch (...) {
        // Nothing may leave a slot. A change that never reached the working
        // copy shows the row of the mapping the page holds; one that did, but
        // could not be shown whole, holds OK with its error on the page.
        if (changed) {
            reportFailure(variableType, failureText(std::current_exception()));
            return;
        }
        // Rolling back may itself throw; that failure is reported with generic text.
        try {
            variableTypes.setCurrent(saved);
            showVarTypeRow(currentVarTypeRow);
            tellFailure(failureText(std::current_exception()));
        } catch (...) {
            reportFailure(variableType, "Unexpected error.");
        }
        return;
    }
    // A change shown whole: the page and its working copy agree again.
    liftHold(variableType);
}

// All work happens on a fresh copy of the working copy. Only a change that succeeds whole replaces
// `workingCopy`, so any failure leaves the page's configuration as it was. The steps run in this
// order: remove the old defaults, reset the old attributes, set the type, set the new defaults,
// then apply the attribute defaults.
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
    // With no copy, false is returned either way; a host error is shown only when one was left.
    if (!copy) {
        const int code = workingCopy->getLastError();
        if (code != 0)
            showHostError(code);
        return false;
    }

    ConfigurationContext* context = copy->getContext();
    DLLVector<VariableMapping*> oldMappings;
    featureRegistry->findMappings(&oldMappings, copy->getAttributeGroup(), copy->getVariableType(), context);
    // Exactly one mapping is expected on each side. The emptiness check below keeps indexing
    // sound, and with several mappings the first one is used.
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
    // For the same mapping nothing changes: only the copy's current last error decides, and on
    // success the copy still replaces the working copy.
    if (oldMapping->getId() != newMapping->getId()) {
        for (const DefaultValueEntry& entry : oldMapping->getDefaultValues()) {
            c->removeDefaultValue(entry);
            // The error is read right after each operation, because the next call replaces it.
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
                // Each payload goes to the overload for its kind. In the default case `continue`
                // skips to the next entry and bypasses the error check, since no call was made.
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
            // Shared across every supported attribute of the new mapping, so an attribute reached
            // under several parents gets its default only once; a refusal arrives here as
            // ZTErrorException.
            DLLVector<const VariableMappingSupportedAttribute*> visited;
            try {
                for (const VariableMappingSupportedAttribute* attribute : newMapping->getSupportedAttributes())
                    applyAttributeDefaults(attribute, c, &visited);
            } catch (const vq::qel::zt::ZTErrorException& e) {
                code = e.getErrorCode();
                stopped = true;
            }
        }
    } else {
        stopped = failed();
    }
    // The copy is dropped with `copy`, and the caller rolls back its row.
    if (stopped) {
        showHostError(code);
        return false;
    }

    // The copy becomes the working copy before listeners are told, so the signal carries the new
    // configuration.
    workingCopy = std::move(copy);
    emit variableTypeChanged(workingCopy.get());
    return true;
}

} // namespace dialog
} // namespace variable
} // namespace vq
