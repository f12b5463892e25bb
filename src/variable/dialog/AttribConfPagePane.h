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

public slots:
    // The container follows the box; what that throws (a page's widgets
    // react to being switched) is told in a box, never passed to Qt.

signals:
    void attributeChanged(vq::variable::dialog::Page* p,
                          const vq::variable::VariableMappingSupportedAttribute* sa);
};

} // namespace dialog
} // namespace variable
} // namespace vq
