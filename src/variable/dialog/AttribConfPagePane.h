#pragma once
// An attribute configuration pane: a checkable group box "Enable %1" that
// switches the attribute, holding the container of the attribute's page.
#include "variable/HostTypes.h"
#include "variable/dialog/PagePane.h"

class QGroupBox;

namespace vq {
namespace variable {
namespace dialog {

class AttribConfPage;
class Page;
class Tarsivel;
class _AttribPageContainerImpl;

class AttribConfPagePane : public PagePane {
    Q_OBJECT
public:
    AttribConfPagePane(Tarsivel* dialog, AttribConfPage* page,
                       const VariableMappingSupportedAttribute* attribute);

    PageContainer* container() const override;
    // True when the box is not checkable, or when it is checked.
    bool isPageEnabled() const override;
    // readOnly is not used by this pane; emits nothing.
    void setState(bool canToggle, bool active, bool readOnly) override;

    QGroupBox* groupBox;
    _AttribPageContainerImpl* pageContainer;

signals:
    void attributeChanged(vq::variable::dialog::Page* p,
                          const vq::variable::VariableMappingSupportedAttribute* sa);
};

} // namespace dialog
} // namespace variable
} // namespace vq
