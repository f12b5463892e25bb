#pragma once
#include "variable/dialog/PagePane.h"

class QCheckBox;
class QVBoxLayout;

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
    // The page's message strip, made when first asked for: most pages never
    // show a message.
    MessagePane* messages();
    // Takes a message (-1: all) off the strip; a strip never made holds none.
    void removeMessage(int id);

signals:
    // The strip's stateChanged.
    void messageStateChanged(bool hasErrors);

private:
    PageContainerImpl* pageContainer;
    QVBoxLayout* paneLayout;
    MessagePane* messagePane = nullptr;
};

} // namespace dialog
} // namespace variable
} // namespace vq
