#pragma once
// The container of an attribute configuration page: besides the page and the
// dialog it knows the attribute, and lets the page report that it changed the
// attribute's settings.
#include "variable/HostTypes.h"
#include "variable/dialog/PageContainer.h"

namespace vq {
namespace variable {
namespace dialog {

class VQ_SHARED AttribPageContainer : public PageContainer {
    Q_OBJECT
public:
    explicit AttribPageContainer(QWidget* parent = nullptr) : PageContainer(parent) {}
    virtual const VariableMappingSupportedAttribute* attribute() const = 0;
    virtual void notifyAttributeChanged() = 0;
};

// Holds the page without a reference: the host's attribute owns it.
class _AttribPageContainerImpl : public AttribPageContainer {
    Q_OBJECT
public:
    _AttribPageContainerImpl(QWidget* parent, Tarsivel* dialog, Page* page,
                             const VariableMappingSupportedAttribute* attribute);

    Page* page() const override { return heldPage; }
    Tarsivel* dialog() const override { return dialogInterface; }
    const VariableMappingSupportedAttribute* attribute() const override { return supportedAttribute; }
    void notifyAttributeChanged() override;

signals:
    void attributeChanged(vq::variable::dialog::Page* p,
                          const vq::variable::VariableMappingSupportedAttribute* sa);

private:
    Tarsivel* dialogInterface;
    Page* heldPage;
    const VariableMappingSupportedAttribute* supportedAttribute;
};

} // namespace dialog
} // namespace variable
} // namespace vq
