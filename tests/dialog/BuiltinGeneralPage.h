#pragma once
// A small page 0 for the dialog's own tests: it shows the variable's name and
// emits the General page's two type signals, so the shell is tested apart
// from the General page.
#include "variable/HostTypes.h"
#include "variable/dialog/QtPage.h"
#include "vq/qel/RefCounted.h"

#include <QObject>

class QLineEdit;

namespace vq {
namespace variable {
namespace dialog {

class BuiltinGeneralPage
    : public QObject
    , public vq::qel::RefCountedImplementation<QtPage, vq::qel::RefCountedThreadSafePolicy> {
    Q_OBJECT
public:
    BuiltinGeneralPage();

    const vq::qel::WString& name() const override { return pageName; }
    const vq::qel::DLLVector<vq::qel::WString>& requiredFeatures() const override { return none; }
    const vq::qel::DLLVector<vq::qel::WString>& pageFeatures() const override { return none; }
    void load(Configuration* configuration) override;
    void save(Configuration* configuration, bool enabled) override;
    bool hasHelp() const override { return true; }
    bool showHelp() override;
    bool enabledWhenReadOnly() const override { return true; }
    void attach(PageContainer* container) override;

    QLineEdit* nameEdit() const { return nameField; }

signals:
    void dataTypeChanged(const vq::variable::Configuration* conf);
    void variableTypeChanged(const vq::variable::Configuration* conf);

protected:
    ~BuiltinGeneralPage() override;

private:
    vq::qel::WString pageName;
    vq::qel::DLLVector<vq::qel::WString> none;
    PageContainer* container = nullptr;
    QLineEdit* nameField = nullptr;
};

} // namespace dialog
} // namespace variable
} // namespace vq
