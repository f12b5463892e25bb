#pragma once
#include "variable/dialog/PagePane.h"

class QCheckBox;

namespace vq {
namespace variable {
namespace dialog {

class MessagePane;
class Page;
class PageContainerImpl;
class Tarsivel;

// The pane of one page of the dialog: "Enable %1" box, container, message strip.
class PluginPagePane : public PagePane {
    Q_OBJECT
public:
    // page must not be null; the pane holds one reference to it.
    PluginPagePane(Tarsivel* dialog, Page* page);

    PageContainer* container() const override;
    bool isPageEnabled() const override;
    void setState(bool canToggle, bool active, bool readOnly) override;

    QCheckBox* checkBox() const;
    MessagePane* messages() const { return messagePane; }

private:
    PageContainerImpl* pageContainer;
    MessagePane* messagePane;
};

} // namespace dialog
} // namespace variable
} // namespace vq
