#pragma once
#include "variable/dialog/PageContainer.h"

namespace vq {
namespace variable {
namespace dialog {

// Holds one reference to its page for its whole life.
class PageContainerImpl : public PageContainer {
    Q_OBJECT
public:
    PageContainerImpl(QWidget* parent, Page* page, Tarsivel* dialog);
    ~PageContainerImpl() override;

    Page* page() const override { return heldPage; }
    Tarsivel* dialog() const override { return dialogInterface; }

private:
    Page* heldPage;
    Tarsivel* dialogInterface;
};

} // namespace dialog
} // namespace variable
} // namespace vq
