#pragma once
// The sample plug-in's page: switches the "Logging" feature on and off and
// edits the logging period and log file that the variable's mapping carries
// as default values. An invalid period is reported under the page.
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "variable/dialog/QtPage.h"
#include "vq/qel/DLLVector.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/RefPointer.h"
#include "vq/qel/WString.h"

class QLineEdit;

namespace vq::variable {
class Configuration;
}

namespace vq::variable::dialog {
class Tarsivel;
}

namespace sample {

class LoggingPage : public vq::qel::RefCountedImplementation<vq::variable::dialog::QtPage> {
public:
    LoggingPage();

    const vq::qel::WString& name() const override;
    const vq::qel::DLLVector<vq::qel::WString>& requiredFeatures() const override;
    const vq::qel::DLLVector<vq::qel::WString>& pageFeatures() const override;
    void load(vq::variable::Configuration* configuration) override;
    void save(vq::variable::Configuration* configuration, bool enabled) override;
    bool hasHelp() const override;
    bool showHelp() override;
    bool enabledWhenReadOnly() const override;
    void attach(vq::variable::dialog::PageContainer* container) override;

protected:
    ~LoggingPage() override;

private:
    // The period typed, or -1 when it is not a whole number in range.
    long long typedPeriod() const;
    // Posts or removes the message about the period as it stands.
    void checkPeriod();

    vq::qel::WString name_;
    vq::qel::DLLVector<vq::qel::WString> required_;
    vq::qel::DLLVector<vq::qel::WString> features_;
    vq::variable::dialog::Tarsivel* dialog_ = nullptr;
    QPointer<QLineEdit> period_;
    QPointer<QLineEdit> file_;
    std::vector<QMetaObject::Connection> connections_;
    int messageId_ = -1;
    // The configuration last saved into, held so that a later load of the
    // same one shows what was saved rather than the mapping's defaults.
    vq::qel::RefPointer<vq::variable::Configuration> savedInto_;
    long long savedPeriod_ = 0;
    QString savedFile_;
};

} // namespace sample
