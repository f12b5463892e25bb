#pragma once
// Bindings of a variable mapping's attributes to their widgets on the General
// page: a check box for an attribute without a page, a configuration pane for
// one with an AttribConfPage. A MappingUI gathers the bindings of one mapping.
#include "variable/HostTypes.h"
#include "vq/qel/Types.h"

#include <QList>

class QCheckBox;
class QWidget;

namespace vq {
namespace variable {
namespace dialog {

class AttribConfPagePane;

class AttribUI {
public:
    AttribUI(const VariableMappingSupportedAttribute* supported, QWidget* control)
        : attribute(supported), widget(control)
    {
    }
    // The page frees its bindings through this base.
    virtual ~AttribUI() = default;

    // 0 for a check box, 1 for a configuration pane.
    virtual int kind() const = 0;
    // Show the attribute's state as the configuration holds it.
    virtual void refresh(Configuration* configuration) = 0;
    // The attribute was switched on or off.
    virtual void stateChanged(Configuration* configuration, bool on) = 0;
    // Re-read after a change.
    virtual void afterChange(Configuration* configuration) = 0;
    // Write the widget's state into the configuration.
    virtual void save(Configuration* configuration) = 0;

    // Borrowed from the registry.
    const VariableMappingSupportedAttribute* attribute;
    // A QCheckBox or an AttribConfPagePane; owned by its Qt parent.
    QWidget* widget;
};

class CheckAttribUI : public AttribUI {
public:
    CheckAttribUI(const VariableMappingSupportedAttribute* attribute, QCheckBox* box);
    int kind() const override { return 0; }
    void refresh(Configuration* configuration) override;
    void stateChanged(Configuration* configuration, bool on) override;
    void afterChange(Configuration* configuration) override;
    void save(Configuration* configuration) override;

    QCheckBox* checkBox() const;
};

class ConfPageUI : public AttribUI {
public:
    ConfPageUI(const VariableMappingSupportedAttribute* attribute, AttribConfPagePane* pane);
    int kind() const override { return 1; }
    void refresh(Configuration* configuration) override;
    void stateChanged(Configuration* configuration, bool on) override;
    void afterChange(Configuration* configuration) override;
    void save(Configuration* configuration) override;

    AttribConfPagePane* pane() const;
};

// The attribute user interface of one mapping, built the first time it is shown.
struct MappingUI {
    // First the CheckAttribUI objects, then the ConfPageUI objects, each in attribute order.
    QList<AttribUI*> uis;
    // Index of the mapping's VarTypePane in the General page's pane stack.
    vq::qel::int32 paneIndex = -1;
    // Index of the mapping's check-box page in the General page's check-box stack.
    vq::qel::int32 checkBoxPageIndex = -1;
};

// The attribute's value in the configuration: the accessor's value when it is
// set, the attribute's default otherwise (also without an accessor).
bool attributeValue(const VariableMappingSupportedAttribute* attribute, Configuration* configuration);

} // namespace dialog
} // namespace variable
} // namespace vq
