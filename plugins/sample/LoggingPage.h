#pragma once
// The sample plug-in's page: switches the "Logging" feature on and off and
// sets the logging period and log file that the variable's mapping carries as
// default values. The host lets a page write such a value but never read it
// back, so each run starts with both fields empty, meaning "as the variable
// holds it", and only what the user typed is written. An invalid period is
// reported under the page.
#include <QMetaObject>
#include <QPointer>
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
    // The period typed; 0 when the field is empty, -1 when it holds no whole
    // number in range.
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
    // The working copy of the run being edited: loading it again (coming back
    // to the page) keeps what the user typed; loading another starts afresh.
    // Held so that a later copy at the same address is not taken for it.
    vq::qel::RefPointer<vq::variable::Configuration> editing_;
};

} // namespace sample
