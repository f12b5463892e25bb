#pragma once
// A combo box whose first show does not make it measure its rows again. The
// base sizes itself by every row's text, when first asked and once more when
// first shown, since rows may have come in between. Here the second
// measurement is skipped when nothing that goes into it has changed since the
// first: with thousands of rows it is most of the cost of showing the dialog.
// Every size is still the base's own answer. The base also measures every row
// once more for its minimum size, which for a combo box sized by its rows
// without a minimum contents length is the size hint: taken from there while
// the size hint measured the rows as they are.
#include <QComboBox>
#include <QFont>
#include <QMetaObject>
#include <QPersistentModelIndex>

#include <vector>

namespace vq {
namespace variable {
namespace dialog {

class CachedSizeComboBox : public QComboBox {
public:
    explicit CachedSizeComboBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setModel(QAbstractItemModel* model) override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What the base's measurement is made of, besides the rows themselves.
    struct Inputs {
        QAbstractItemModel* model = nullptr;
        QPersistentModelIndex root;
        int column = 0;
        QSize iconSize;
        int policy = 0;
        int minimumLength = 0;
        bool editable = false;
        bool frame = false;
        QFont font;
        const QStyle* style = nullptr;
        bool operator==(const Inputs& other) const;
    };
    Inputs currentInputs() const;
    void watchModel();
    void changed();

    std::vector<QMetaObject::Connection> modelConnections;
    mutable bool measured = false;
    mutable Inputs measuredWith;
    bool changedSinceMeasured = false;
    bool shown = false;
    bool measureKept = false;
    // The minimum taken from the size hint; kept until the base would drop
    // its own, on a style change.
    mutable bool minimumKnown = false;
    mutable QSize minimumKnownValue;
    mutable bool minimumFromBase = false;
};

} // namespace dialog
} // namespace variable
} // namespace vq
