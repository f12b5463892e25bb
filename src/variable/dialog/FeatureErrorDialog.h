#pragma once
#include "variable/HostTypes.h"

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace vq {
namespace variable {
namespace dialog {

// Lists the features that do not support the data type and offers to remove them.
class FeatureErrorDialog : public QDialog {
    Q_OBJECT
public:
    FeatureErrorDialog();
    void addFeatureErrors(Feature* feature, const QStringList& messages);
    QListWidget* errors() const { return errorList; }

private:
    QListWidget* errorList;
};

} // namespace dialog
} // namespace variable
} // namespace vq
