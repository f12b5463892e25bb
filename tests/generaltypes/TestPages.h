/*
 * Supplies test doubles for the variable dialog, and tests read back what the dialog did through
 * them. Pages write each load, save and attach into a shared Journal, and an accessor keeps one
 * bool per configuration and lists every write. An attribute holds its feature, page, accessor and
 * children as public fields, and a mapping exposes editable lists. Tests build attributes from
 * features, pages and accessors, put them in a TestMapping, and then compare the journal and the
 * accessor's fields with what they expect.
 */
#pragma once
// Attribute pages, attributes, accessors and mappings of the tests' own.
#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/dialog/AttribConfPage.h"
#include "variable/dialog/AttribPageContainer.h"
#include "variable/dialog/PageContainer.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/RefPointer.h"

#include <initializer_list>

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace generaltypes_test {

using vq::variable::Configuration;

// Copies text.size() UTF-16 code units into a WString, so the result has exactly the QString's
// length and no terminator is involved.
inline vq::qel::WString wide(const QString& text)
{
    const auto* first = reinterpret_cast<const vq::qel::WChar*>(text.utf16());
    return vq::qel::WString(first, first + text.size());
}

// Clears the list first, so afterwards it holds exactly the given items in their order, duplicates
// included.
template <class T>
void setList(vq::qel::DLLVector<T>& list, std::initializer_list<T> items)
{
    list.clear();
    for (const T& item : items)
        list.push_back(item);
}

// Pages record what happens to them in one shared journal.
struct Journal {
    // Kept in call order; tests compare whole vectors, so both the order and the exact spelling of
    // each entry matter.
    std::vector<std::string> entries;
    void add(const std::string& entry) { entries.push_back(entry); }
};

// Implements either page interface with fixed answers: no features, no help, and enabled when
// read-only. Each load, save and attach is logged as "<name> load", "<name> save on" or "<name>
// save off", and "<name> attach". The destructor is protected, so callers cannot delete a page
// directly and its lifetime runs through the reference count.
template <class Interface>
class RecordingPage
    : public vq::qel::RefCountedImplementation<Interface, vq::qel::RefCountedThreadSafePolicy> {
public:
    RecordingPage(const QString& name, Journal* record) : pageName(wide(name)), journal(record) {}
    const vq::qel::WString& name() const override { return pageName; }
    const vq::qel::DLLVector<vq::qel::WString>& requiredFeatures() const override { return none; }
    const vq::qel::DLLVector<vq::qel::WString>& pageFeatures() const override { return none; }
    void load(Configuration*) override { journal->add(label() + " load"); }
    // Only the enabled flag is logged. The configuration is ignored, so tests see whether a save
    // ran and in which state, not what it wrote.
    void save(Configuration*, bool enabled) override
    {
        journal->add(label() + (enabled ? " save on" : " save off"));
    }
    bool hasHelp() const override { return false; }
    bool showHelp() override { return false; }
    bool enabledWhenReadOnly() const override { return true; }
    // Each call adds an entry, so tests can count attaches. They can also compare the stored
    // container with a pane's container.
    void attach(vq::variable::dialog::PageContainer* target) override
    {
        container = target;
        journal->add(label() + " attach");
    }
    // Turns the wide name back into a std::string for journal entries; "Units" gives entries such
    // as "Units load".
    std::string label() const { return QString::fromUtf16(pageName.data(), pageName.length()).toStdString(); }

    vq::qel::WString pageName;
    // Not owned: the journal must outlive every page that writes to it.
    Journal* journal;
    vq::variable::dialog::PageContainer* container = nullptr;
    // Empty list returned by reference for both feature lists; it is a member so the returned
    // reference stays valid.
    vq::qel::DLLVector<vq::qel::WString> none;

protected:
    ~RecordingPage() override = default;
};

using AttribPage = RecordingPage<vq::variable::dialog::AttribConfPage>;
using PlainPage = RecordingPage<vq::variable::dialog::QtPage>;

// Name and key both come from the constructor text, so "Alpha" gives the name "Alpha" and the key
// "key.Alpha". getInterfaces always returns the same empty list.
class TestFeature : public vq::variable::Feature {
public:
    explicit TestFeature(const QString& name) : featureName(wide(name)), featureKey(wide("key." + name)) {}
    const vq::qel::WString& getName() const override { return featureName; }
    const vq::qel::WString& getKey() const override { return featureKey; }
    const vq::qel::DLLVector<vq::qel::IRefCounted*>& getInterfaces(const vq::qel::WChar*,
                                                                   const vq::qel::WChar*) const override
    {
        return none;
    }
    vq::qel::WString featureName;
    vq::qel::WString featureKey;
    vq::qel::DLLVector<vq::qel::IRefCounted*> none;
};

// Values by configuration; records every set.
class TestAccessor : public vq::variable::AttributeValueAccessor {
public:
    // A configuration that was never set, or was reset, yields AttributeValue{false, false}. A
    // stored value v yields {v, true}.
    void get(vq::variable::AttributeValue* out, Configuration* configuration) const override
    {
        auto it = values.find(configuration);
        *out = it == values.end() ? vq::variable::AttributeValue{false, false}
                                  : vq::variable::AttributeValue{it->second, true};
    }
    // Appends to sets even when the value is unchanged, so tests can tell a redundant write from
    // no write at all.
    void set(bool value, Configuration* configuration) const override
    {
        values[configuration] = value;
        sets.push_back(value);
    }
    // Removes the value without touching sets, so a reset never counts as a write.
    void reset(Configuration* configuration) const override { values.erase(configuration); }
    // Mutable because the interface declares get, set and reset as const.
    mutable std::map<Configuration*, bool> values;
    mutable std::vector<bool> sets;
};

// Returns its fields unchanged and owns none of them, so the feature, page and accessor must
// outlive it. The children list starts empty, and tests fill it to make this attribute a parent.
class TestAttribute : public vq::variable::VariableMappingSupportedAttribute {
public:
    TestAttribute(TestFeature* attributeFeature, bool isDefault, bool isEditable,
                  vq::variable::dialog::Page* configurationPage, TestAccessor* valueAccessor)
        : feature(attributeFeature), defaultValue(isDefault), editable(isEditable), page(configurationPage),
          accessor(valueAccessor)
    {
    }
    vq::variable::Feature* getFeature() const override { return feature; }
    bool getDefault() const override { return defaultValue; }
    bool isEditable() const override { return editable; }
    vq::variable::dialog::Page* getPage() const override { return page; }
    vq::variable::AttributeValueAccessor* getValueAccessor() const override { return accessor; }
    const vq::qel::DLLVector<vq::variable::VariableMappingSupportedAttribute*>& getChildren() const override
    {
        return children;
    }
    TestFeature* feature;
    bool defaultValue;
    bool editable;
    vq::variable::dialog::Page* page;
    TestAccessor* accessor;
    vq::qel::DLLVector<vq::variable::VariableMappingSupportedAttribute*> children;
};

// The id is fixed at 99, group and variable type are null, and the mapping is never fixed. Its
// three lists are public and start empty.
class TestMapping : public vq::variable::VariableMapping {
public:
    int getId() const override { return 99; }
    vq::variable::AttributeGroup* getAttributeGroup() const override { return nullptr; }
    vq::variable::VariableType* getVariableType() const override { return nullptr; }
    const vq::qel::DLLVector<vq::variable::Feature*>& getFeatures() const override { return features; }
    const vq::qel::DLLVector<vq::variable::DefaultValueEntry>& getDefaultValues() const override { return defaults; }
    const vq::qel::DLLVector<vq::variable::VariableMappingSupportedAttribute*>& getSupportedAttributes() const override
    {
        return attributes;
    }
    bool isFixed() const override { return false; }
    vq::qel::DLLVector<vq::variable::Feature*> features;
    vq::qel::DLLVector<vq::variable::DefaultValueEntry> defaults;
    vq::qel::DLLVector<vq::variable::VariableMappingSupportedAttribute*> attributes;
};

} // namespace generaltypes_test
