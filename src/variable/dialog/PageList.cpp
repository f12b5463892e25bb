/*
 * Shows the page titles as a narrow, single-selection list backed by its own PageListModel, which
 * the view parents. recomputePageStates fills the model's active and toggle masks from a
 * configuration. restrictToPage holds the list on one page and keeps the earlier masks in the
 * model, from which the model's liftHold restores them.
 */
#include "variable/dialog/PageList.h"

#include "variable/dialog/PageListModel.h"

namespace vq {
namespace variable {
namespace dialog {

PageList::PageList()
    : QListView(nullptr)
{
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAutoScroll(false);
    setViewMode(QListView::ListMode);
    setMovement(QListView::Static);
    // Kept at most 128 pixels wide, and fixed horizontally so the page stack takes the extra
    // width.
    setMaximumWidth(128);
    setSelectionMode(QAbstractItemView::SingleSelection);
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Fixed);
    setSizePolicy(policy);
    pageListModel = new PageListModel(this);
    setModel(pageListModel);
}

QItemSelectionModel::SelectionFlags PageList::selectionCommand(const QModelIndex& index,
                                                               const QEvent*) const
{
    // A click on a disabled row leaves the selection as it is, so only enabled pages can be
    // picked.
    if (pageListModel->flags(index).testFlag(Qt::ItemIsEnabled))
        return QItemSelectionModel::ClearAndSelect;
    return QItemSelectionModel::NoUpdate;
}

void PageList::recomputePageStates(Configuration* configuration)
{
    PageListModel* m = pageListModel;
    m->canToggleMask.clear();
    m->activeMask.clear();
    // The saved masks are cleared too, so recomputing also ends any hold.
    m->savedCanToggleMask.clear();
    m->savedActiveMask.clear();
    for (int i = 0; i < m->pageCount(); ++i) {
        // Page 0 is always active and never toggleable; it is not evaluated.
        if (i == 0) {
            m->activeMask.set(0);
            continue;
        }
        bool canToggle = false;
        bool active = false;
        m->evaluatePage(m->page(i), configuration, &canToggle, &active);
        if (canToggle)
            m->canToggleMask.set(i);
        if (active)
            m->activeMask.set(i);
    }
    m->notifyAllRows();
}

void PageList::restrictToPage(int index)
{
    PageListModel* m = pageListModel;
    // An existing hold keeps its saved masks, so a second restriction cannot overwrite the masks
    // liftHold will restore.
    if (m->isHeld())
        return;
    m->savedCanToggleMask = m->canToggleMask;
    m->savedActiveMask = m->activeMask;
    // keepOnly keeps the index's bit only if it was set. A page that was neither active nor
    // toggleable leaves every row disabled.
    m->canToggleMask.keepOnly(index);
    m->activeMask.keepOnly(index);
    m->notifyAllRows();
}

} // namespace dialog
} // namespace variable
} // namespace vq
