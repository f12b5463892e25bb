#pragma once
#include "variable/dialog/Page.h"

namespace vq {
namespace variable {
namespace dialog {

class PageContainer;

// A page with a Qt user interface; every plug-in page is one.
class VQ_SHARED QtPage : public Page {
public:
    // Builds the page's widgets once, into the container (a QWidget). The page
    // keeps what it needs of it, among it PageContainer::dialog().
    virtual void attach(PageContainer* container) = 0;

protected:
    QtPage() = default;
    ~QtPage() = default;
};

} // namespace dialog
} // namespace variable
} // namespace vq
