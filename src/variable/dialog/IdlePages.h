#pragma once
// Keeps updates off on every page of a stack but the one it shows. A stack
// that switches pages turns its own updates off and on again, and that walks
// every descendant whose updates are not off on their own account: with the
// hidden pages idle, a switch costs the same for two pages or thousands.
// Nothing shown changes: a page is live again before it paints.
class QStackedWidget;

namespace vq {
namespace variable {
namespace dialog {

// Pages added later are kept the same way.
void keepHiddenPagesIdle(QStackedWidget* stack);

} // namespace dialog
} // namespace variable
} // namespace vq
