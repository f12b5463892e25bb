/*
 * Carries attribute values between a Configuration and the General page's widgets. attributeValue
 * reads a value through the attribute's accessor and falls back to the attribute's default.
 * CheckAttribUI mirrors that value into a check box and writes the box back only on save.
 * ConfPageUI drives an AttribConfPagePane: it sets the pane's box and loads or saves the page it
 * holds as the attribute is switched on and off. The usual order is refresh to show the value,
 * stateChanged on a toggle, and save to write.
 */
#include "variable/dialog/AttribUI.h"

#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/dialog/AttribConfPagePane.h"
#include "variable/dialog/HostError.h"
#include "variable/dialog/Page.h"
#include "variable/dialog/PageContainer.h"

#include <QCheckBox>

namespace vq {
namespace variable {
namespace dialog {

bool attributeValue(const VariableMappingSupportedAttribute* attribute, Configuration* configuration)
{
    if (AttributeValueAccessor* accessor = attribute->getValueAccessor()) {
        // Both flags start false, so an accessor that leaves the value alone yields the default.
        AttributeValue value{false, false};
        accessor->get(&value, configuration);
        if (value.isSet)
            return value.value;
    }
    return attribute->getDefault();
}

CheckAttribUI::CheckAttribUI(const VariableMappingSupportedAttribute* boundAttribute, QCheckBox* box)
    : AttribUI(boundAttribute, box)
{
}

QCheckBox* CheckAttribUI::checkBox() const
{
    return static_cast<QCheckBox*>(widget);
}

void CheckAttribUI::refresh(Configuration* configuration)
{
    checkBox()->setCheckState(attributeValue(attribute, configuration) ? Qt::Checked : Qt::Unchecked);
    // Only an editable attribute can be changed by the user.
    checkBox()->setEnabled(attribute->isEditable());
}

// A toggle of the box writes nothing yet; save writes the box's state later.
void CheckAttribUI::stateChanged(Configuration*, bool)
{
}

void CheckAttribUI::afterChange(Configuration* configuration)
{
    // Without an accessor, or for a read-only attribute, the box keeps what refresh set.
    if (attribute->isEditable() && attribute->getValueAccessor())
        checkBox()->setCheckState(attributeValue(attribute, configuration) ? Qt::Checked : Qt::Unchecked);
}

void CheckAttribUI::save(Configuration* configuration)
{
    AttributeValueAccessor* accessor = attribute->getValueAccessor();
    // Nothing is written for a read-only attribute or one without an accessor, so the
    // configuration keeps its value.
    if (attribute->isEditable() && accessor)
        accessor->set(checkBox()->checkState() == Qt::Checked, configuration);
}

ConfPageUI::ConfPageUI(const VariableMappingSupportedAttribute* boundAttribute, AttribConfPagePane* pane)
    : AttribUI(boundAttribute, pane)
{
}

AttribConfPagePane* ConfPageUI::pane() const
{
    return static_cast<AttribConfPagePane*>(widget);
}

namespace {
// Null when the pane has no container or the container has no page.
Page* panePage(AttribConfPagePane* pane)
{
    PageContainer* container = pane->container();
    return container ? container->page() : nullptr;
}
} // namespace

void ConfPageUI::refresh(Configuration* configuration)
{
    // Without an accessor the pane shows the default and cannot be toggled.
    bool on = attribute->getDefault();
    bool toggleable = false;
    if (attribute->getValueAccessor()) {
        on = attributeValue(attribute, configuration);
        toggleable = attribute->isEditable();
    }
    pane()->setState(toggleable, on, configuration->isReadOnly());
    // This loads the page only if setState left the pane enabled.
    afterChange(configuration);
}

void ConfPageUI::stateChanged(Configuration* configuration, bool on)
{
    if (AttributeValueAccessor* accessor = attribute->getValueAccessor()) {
        accessor->set(on, configuration);
        // Runs before the page is touched; if it throws, the page is neither loaded nor saved.
        throwIfRefused(configuration);
    }
    Page* page = panePage(pane());
    if (!page)
        return;
    // Switching on fills the page from the configuration; switching off saves it with false.
    if (on)
        page->load(configuration);
    else
        page->save(configuration, false);
}

void ConfPageUI::afterChange(Configuration* configuration)
{
    // A switched-off page is left as it stands.
    if (!pane()->isPageEnabled())
        return;
    if (Page* page = panePage(pane()))
        page->load(configuration);
}

void ConfPageUI::save(Configuration* configuration)
{
    // The second argument tells the page whether its attribute is on.
    if (Page* page = panePage(pane()))
        page->save(configuration, pane()->isPageEnabled());
}

} // namespace dialog
} // namespace variable
} // namespace vq
