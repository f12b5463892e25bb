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
    // Called when the dialog builds its pages, before any load: at the first
    // run after the library was loaded or torn down (once more, into a new
    // container, only after a run whose building of the pages failed). The
    // widgets then serve every later run; load and save bring each run's
    // working copy.
    virtual void attach(PageContainer* container) = 0;

protected:
    QtPage() = default;
    ~QtPage() = default;
};

} // namespace dialog
} // namespace variable
} // namespace vq
