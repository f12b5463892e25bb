#pragma once
// Shared pieces of the dialog tests: a recording prompt handler, pages and
// plug-ins of the tests' own, and a fixture with the stand-in host.
#include "BuiltinGeneralPage.h"
#include "objects/HostModel.h"
#include "variable/Configuration.h"
#include "variable/dialog/DialogApplication.h"
#include "variable/dialog/Entry.h"
#include "variable/dialog/Plugin.h"
#include "variable/dialog/PluginInterface.h"
#include "variable/dialog/Prompt.h"
#include "variable/dialog/QtPage.h"
#include "variable/dialog/TarsivelImpl.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/RefPointer.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;

namespace dialog_test {

using vq::qel::RefPointer;
using vq::variable::Configuration;
using vq::variable::dialog::Page;
using vq::variable::dialog::PageContainer;
using vq::variable::dialog::Plugin;
using vq::variable::dialog::PluginInterface;
using vq::variable::dialog::TarsivelImpl;
using vq::variable::dialog::BuiltinGeneralPage;

// Page 0 of the shell's tests.
vq::variable::dialog::QtPage* makeBuiltinGeneralPage();

// Answers every prompt and remembers it.
class Prompts {
public:
    struct Shown {
        QString title;
        QString text;
    };
    Prompts();
    ~Prompts();
    std::vector<Shown> messages;
    int dialogs = 0;
    QStringList dialogItems;
    int dialogAnswer = 1; // QDialog::Accepted
    std::function<void()> onMessage;
    std::function<void()> onDialog;
    QStringList texts() const;
};

// A plug-in page of the tests.
class TestPage
    : public vq::qel::RefCountedImplementation<vq::variable::dialog::QtPage,
                                               vq::qel::RefCountedThreadSafePolicy> {
public:
    explicit TestPage(const QString& name, const QStringList& pageFeatures = {},
                      const QStringList& required = {});

    const vq::qel::WString& name() const override { return pageName; }
    const vq::qel::DLLVector<vq::qel::WString>& requiredFeatures() const override { return required; }
    const vq::qel::DLLVector<vq::qel::WString>& pageFeatures() const override;
    void load(Configuration* configuration) override;
    void save(Configuration* configuration, bool enabled) override;
    bool hasHelp() const override { return helpAvailable; }
    bool showHelp() override;
    bool enabledWhenReadOnly() const override { return readOnlyEnabled; }
    void attach(PageContainer* container) override;

    int references() const { return count.value(); }

    vq::qel::WString pageName;
    vq::qel::DLLVector<vq::qel::WString> required;
    vq::qel::DLLVector<vq::qel::WString> features;
    int loads = 0;
    std::vector<bool> saves;
    std::function<void(Configuration*, bool)> onSave;
    std::function<void()> onLoad;
    bool attachThrows = false;
    bool featuresThrow = false;
    std::function<void()> onFeaturesQueried;
    bool helpAvailable = true;
    int helpResult = -2; // -2: ask the dialog; otherwise the answer
    bool readOnlyEnabled = false;
    PageContainer* container = nullptr;
    QLineEdit* edit = nullptr;
    bool* deleted = nullptr;
    std::vector<std::string>* journal = nullptr;
    // Run at the end of attach, and as the page ends, as a plug-in's own code.
    std::function<void(PageContainer*)> onAttach;
    std::function<void()> onDestroy;

protected:
    ~TestPage() override;
};

// Something that is counted but is no page.
class NotAPage : public vq::qel::IRefCounted {
public:
    void addRef() override { ++refs; }
    void release() override { --refs; }
    int refs = 0;
};

// A plug-in of the tests, offering its objects under "vq.variable.dialog.Page".
class TestPlugin
    : public vq::qel::RefCountedImplementation<Plugin, vq::qel::RefCountedThreadSafePolicy> {
public:
    TestPlugin() = default;
    const vq::qel::WChar* getId() const override { return u"test"; }
    vq::qel::int32 isZVPlugin() const override { return zv; }
    const vq::qel::WChar* getPath() const override { return u"/plugins/test"; }
    const vq::qel::DLLVector<PluginInterface*>& getInterfaces(const vq::qel::WChar* iid) const override;

    void offer(vq::qel::IRefCounted* object, int interfaceId = 1000);

    vq::qel::int32 zv = 0;
    bool throwNotFound = false;
    std::vector<std::string>* journal = nullptr;

protected:
    ~TestPlugin() override;

private:
    vq::qel::DLLVector<PluginInterface*> entries;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A source configuration of the model, held by the fixture.
    Configuration* source(const QString& id = QStringLiteral("plain"));
    tsvhost::ConfigurationImpl* sourceImpl(const QString& id = QStringLiteral("plain"));
    // Runs ShowTarsivel; `during` runs inside the modal loop, after which a
    // dialog still open is cancelled.
    bool show(Configuration* configuration, const std::function<void(TarsivelImpl*)>& during,
              bool readOnly = false);
    bool showWith(win::IUnknown* hostObject, Configuration* configuration,
                  vq::variable::FeatureRegistry* registry, vq::variable::ZTHelper* hostHelper,
                  const std::function<void(TarsivelImpl*)>& during, bool readOnly = false);
    TarsivelImpl* dialog() const;
    // The plug-in loader that offers the fixture's plug-ins.
    void installLoader();
    // A page offered by a plug-in of the tests; the fixture keeps a reference.
    TestPage* addPage(const QString& name, const QStringList& pageFeatures = {},
                      const QStringList& required = {});
    TestPlugin* addPlugin();
    // Switches the shown page as a click on the list row would.
    static void choose(TarsivelImpl* dialog, int row);
    static QStringList rowStates(TarsivelImpl* dialog);

    std::unique_ptr<tsvhost::HostModel> model;
    tsvhost::HostHelper* helper = nullptr;
    tsvhost::DialogHost* host = nullptr;
    std::unique_ptr<Prompts> prompts;
    std::vector<RefPointer<Plugin>> offered;
    TestPlugin* defaultPlugin = nullptr;
    std::vector<RefPointer<Configuration>> sources;
    std::vector<RefPointer<Page>> pages;
    bool duringRan = false;
    // Host memory handed out before the test, to show that the test leaves none.
    long long hostPtrs = 0;
    long long hostHandles = 0;
    long long hostVariants = 0;
};

} // namespace dialog_test
