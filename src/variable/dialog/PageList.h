#pragma once
#include "variable/HostTypes.h"

#include <QListView>

namespace vq {
namespace variable {
namespace dialog {

class PageListModel;

// The list of page titles left of the page stack.
class PageList : public QListView {
    Q_OBJECT
public:
    PageList();

    PageListModel* pageModel() const { return pageListModel; }
    void recomputePageStates(Configuration* configuration);
    void restrictToPage(int index);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    PageListModel* pageListModel;
};

} // namespace dialog
} // namespace variable
} // namespace vq
