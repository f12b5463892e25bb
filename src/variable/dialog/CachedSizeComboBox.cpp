#include "variable/dialog/CachedSizeComboBox.h"

#include <QAbstractItemModel>
#include <QEvent>

namespace vq {
namespace variable {
namespace dialog {

bool CachedSizeComboBox::Inputs::operator==(const Inputs& other) const
{
    return model == other.model && root == other.root && column == other.column && iconSize == other.iconSize
           && policy == other.policy && minimumLength == other.minimumLength && editable == other.editable
           && frame == other.frame && style == other.style && font == other.font;
}

CachedSizeComboBox::CachedSizeComboBox(QWidget* parent)
    : QComboBox(parent)
{
    watchModel();
}

CachedSizeComboBox::Inputs CachedSizeComboBox::currentInputs() const
{
    Inputs inputs;
    inputs.model = model();
    inputs.root = QPersistentModelIndex(rootModelIndex());
    inputs.column = modelColumn();
    inputs.iconSize = iconSize();
    inputs.policy = int(sizeAdjustPolicy());
    inputs.minimumLength = minimumContentsLength();
    inputs.editable = isEditable();
    inputs.frame = hasFrame();
    inputs.font = font();
    inputs.style = style();
    return inputs;
}

QSize CachedSizeComboBox::sizeHint() const
{
    // The base measures on its first call; what it measured with is noted.
    if (!measured) {
        measured = true;
        measuredWith = currentInputs();
    }
    return QComboBox::sizeHint();
}

QSize CachedSizeComboBox::minimumSizeHint() const
{
    // The base keeps its minimum until the style changes; so does this.
    if (minimumKnown)
        return minimumKnownValue;
    // Once the base has measured its minimum itself, it keeps answering.
    if (minimumFromBase)
        return QComboBox::minimumSizeHint();
    const int length = minimumContentsLength();
    const bool sizedByRows = sizeAdjustPolicy() == AdjustToContents || sizeAdjustPolicy() == AdjustToContentsOnFirstShow;
    if (sizedByRows && length == 0 && measured && !changedSinceMeasured && currentInputs() == measuredWith) {
        minimumKnownValue = QComboBox::sizeHint();
        minimumKnown = true;
        return minimumKnownValue;
    }
    minimumFromBase = true;
    return QComboBox::minimumSizeHint();
}

void CachedSizeComboBox::setModel(QAbstractItemModel* newModel)
{
    QComboBox::setModel(newModel);
    watchModel();
    changed();
}

void CachedSizeComboBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        changed();
    if (event->type() == QEvent::StyleChange)
        minimumKnown = minimumFromBase = false;
    QComboBox::changeEvent(event);
}

void CachedSizeComboBox::showEvent(QShowEvent* event)
{
    if (!shown) {
        shown = true;
        measureKept = sizeAdjustPolicy() == AdjustToContentsOnFirstShow && measured && !changedSinceMeasured
                      && currentInputs() == measuredWith;
    }
    // Once the base has been spared its first-show measurement, every later
    // show must spare it too: the base would take any show for its first.
    if (measureKept)
        QWidget::showEvent(event);
    else
        QComboBox::showEvent(event);
}

void CachedSizeComboBox::watchModel()
{
    for (const QMetaObject::Connection& connection : modelConnections)
        disconnect(connection);
    modelConnections.clear();
    QAbstractItemModel* rows = model();
    if (!rows)
        return;
    // Room first: no connection is made that the list could not keep.
    modelConnections.reserve(7);
    const auto rowsChanged = [this] { changed(); };
    modelConnections.push_back(connect(rows, &QAbstractItemModel::rowsInserted, this, rowsChanged));
    modelConnections.push_back(connect(rows, &QAbstractItemModel::rowsRemoved, this, rowsChanged));
    modelConnections.push_back(connect(rows, &QAbstractItemModel::rowsMoved, this, rowsChanged));
    modelConnections.push_back(connect(rows, &QAbstractItemModel::columnsInserted, this, rowsChanged));
    modelConnections.push_back(connect(rows, &QAbstractItemModel::columnsRemoved, this, rowsChanged));
    modelConnections.push_back(connect(rows, &QAbstractItemModel::modelReset, this, rowsChanged));
    // Only a row's text and icon are measured.
    modelConnections.push_back(connect(rows, &QAbstractItemModel::dataChanged, this,
                                       [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                                           if (roles.isEmpty() || roles.contains(Qt::DisplayRole)
                                               || roles.contains(Qt::DecorationRole))
                                               changed();
                                       }));
}

void CachedSizeComboBox::changed()
{
    if (measured)
        changedSinceMeasured = true;
}

} // namespace dialog
} // namespace variable
} // namespace vq
