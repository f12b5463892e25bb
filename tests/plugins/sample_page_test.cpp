// The sample plug-in's page through the page contract, with the stand-in
// host's configurations and a dialog of the test's own.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "PluginTestSupport.h"
#include "objects/HostModel.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageFeedback.h"
#include "variable/dialog/PluginDiscovery.h"
#include "variable/dialog/PluginInterface.h"
#include "variable/dialog/PluginLibraries.h"
#include "variable/dialog/QtPage.h"
#include "variable/dialog/QtPlugin.h"
#include "variable/dialog/Tarsivel.h"
#include "vq/qel/RefPointer.h"
#include "vq/qel/exception/Exception.h"

using namespace vq::variable::dialog;
using namespace plugintest;
using vq::qel::RefPointer;

namespace {

// Stands in for the dialog's message area. Each text message is logged as "kind text", and its
// page goes into pages at the same index. The id returned is that entry's index, so the first
// message of a test gets id 0. The code-only variants log nothing and return -1.
class RecordingFeedback : public PageFeedback {
public:
    int postError(Page* page, const vq::qel::WString& text) override { return post(page, "error", text); }
    int postErrorCode(Page*, int) override { return -1; }
    int postWarningCode(Page*, int) override { return -1; }
    int postWarning(Page* page, const vq::qel::WString& text) override { return post(page, "warning", text); }
    int postInfo(Page* page, const vq::qel::WString& text) override { return post(page, "info", text); }
    // Removal is logged as "remove <id>" and also pushes its page, so log and pages stay the same
    // length. This also means a later post's id counts earlier removals.
    void removeMessage(Page* page, int id) override
    {
        log.push_back("remove " + std::to_string(id));
        pages.push_back(page);
    }
    std::vector<std::string> log;
    std::vector<Page*> pages;

private:
    int post(Page* page, const char* kind, const vq::qel::WString& text)
    {
        log.push_back(std::string(kind) + " " + narrow(text.data()));
        pages.push_back(page);
        return static_cast<int>(log.size()) - 1;
    }
};

// Stands in for the dialog the page reports to. The feature registry is whatever SetUp puts in
// registry, and helper and event manager are null. Messages go to the recording feedback. Each
// help request is kept as "topic|file" and reports 0.
class FakeDialog : public Tarsivel {
public:
    vq::variable::FeatureRegistry* featureRegistry() override { return registry; }
    vq::variable::ZTHelper* helper() override { return nullptr; }
    PageFeedback* feedback() override { return &messages; }
    EventManager* eventManager() override { return nullptr; }
    int showHelp(const char* topic, const char* helpFile) override
    {
        help.push_back(std::string(topic) + "|" + helpFile);
        return 0;
    }
    vq::variable::FeatureRegistry* registry = nullptr;
    RecordingFeedback messages;
    std::vector<std::string> help;
};

// A container that only answers which page it shows and which dialog owns it. SetUp later finds
// the page's line edits as children of this object once the page is attached.
class FakeContainer : public PageContainer {
public:
    FakeContainer(Page* page_, Tarsivel* owner_) : shown(page_), owner(owner_) {}
    Page* page() const override { return shown; }
    Tarsivel* dialog() const override { return owner; }

private:
    Page* shown;
    Tarsivel* owner;
};

class PluginSamplePageTest : public ::testing::Test {
protected:
    // Any failed ASSERT here ends the test before its body. The order matters: the registry must
    // be in the dialog and the container must exist before the page is attached and its fields are
    // looked up.
    void SetUp() override
    {
        ensureHostRuntime();
        QString error;
        model = tsvhost::HostModel::fromFile(TSV_SOURCE_DIR "/host/sample/sample.json", &error);
        ASSERT_TRUE(model) << error.toStdString();
        dialog.registry = model->registry();

        const std::string root = makePluginsRoot(temp.path());
        makeSamplePluginFolder(root);
        // The plug-in is built into a fresh folder under the temporary directory and must expose
        // exactly one Page interface.
        plugin = loadPluginFromFolder(wide(root + "/sample").data());
        ASSERT_TRUE(plugin);
        const auto& pages = plugin->getInterfaces(u"vq.variable.dialog.Page");
        ASSERT_EQ(pages.size(), 1u);
        // The page must be a QtPage, because the tests drive it through QtPage and its Qt widgets.
        page = dynamic_cast<QtPage*>(pages[0]->object);
        ASSERT_NE(page, nullptr);

        container = std::make_unique<FakeContainer>(page, &dialog);
        page->attach(container.get());
        period = container->findChild<QLineEdit*>(QStringLiteral("logPeriod"));
        file = container->findChild<QLineEdit*>(QStringLiteral("logFile"));
        ASSERT_TRUE(period && file);

        // Tests load and save only the working copy. The source stays as the model made it, so a
        // later working copy starts from the model's values.
        source.attach(model->makeConfiguration(QStringLiteral("main")));
        vq::variable::Configuration* copy = nullptr;
        source->createWorkingCopy(&copy);
        working.attach(copy);
    }
    // Everything that came from the plug-in is released before freeSharedLibraries runs last.
    void TearDown() override
    {
        working.reset();
        source.reset();
        container.reset();
        plugin.reset();
        freeSharedLibraries();
    }

    // Reads the working copy's JSON. The cast assumes the working copy is a
    // tsvhost::ConfigurationImpl.
    QJsonObject state() const { return static_cast<tsvhost::ConfigurationImpl*>(working.get())->toJson(); }

    TempDir temp;
    std::unique_ptr<tsvhost::HostModel> model;
    FakeDialog dialog;
    RefPointer<QtPlugin> plugin;
    QtPage* page = nullptr;
    std::unique_ptr<FakeContainer> container;
    QLineEdit* period = nullptr;
    QLineEdit* file = nullptr;
    RefPointer<vq::variable::Configuration> source;
    RefPointer<vq::variable::Configuration> working;
};

} // namespace

TEST_F(PluginSamplePageTest, DescribesALoggingPageWithHelp)
{
    EXPECT_EQ(narrow(page->name().data()), "Logging");
    EXPECT_TRUE(page->requiredFeatures().empty());
    ASSERT_EQ(page->pageFeatures().size(), 1u);
    EXPECT_EQ(narrow(page->pageFeatures()[0].data()), "Logging");
    EXPECT_FALSE(page->enabledWhenReadOnly());
    EXPECT_TRUE(page->hasHelp());
    // showHelp passes the page's topic and help file to the dialog, which records them.
    EXPECT_TRUE(page->showHelp());
    EXPECT_EQ(dialog.help, std::vector<std::string>{"logging|sample.chm"});
}

TEST_F(PluginSamplePageTest, SavingWritesWhatWasTypedAndItsFeatureIntoTheConfiguration)
{
    // The feature is removed first, so the save below must add it back.
    working->removeFeature(model->registry()->findFeature(u"Logging"));
    page->load(working.get());
    // Nothing typed yet: the fields stand for what the variable holds, the mapping's defaults as a hint.
    EXPECT_TRUE(period->text().isEmpty());
    EXPECT_TRUE(file->text().isEmpty());
    // The placeholders carry the mapping's defaults: 1000 for the period and pressure.log for the
    // file.
    EXPECT_TRUE(period->placeholderText().contains(QStringLiteral("1000")));
    EXPECT_TRUE(file->placeholderText().contains(QStringLiteral("pressure.log")));

    QTest::keyClicks(period, QStringLiteral("250"));
    QTest::keyClicks(file, QStringLiteral("valve.log"));
    // True saves the page as switched on; the false case in SwitchedOffRemovesItsFeature removes
    // the feature instead.
    page->save(working.get(), true);
    EXPECT_EQ(working->getLastError(), 0);
    const QJsonObject after = state();
    EXPECT_TRUE(after[QStringLiteral("features")].toArray().contains(QStringLiteral("Logging")));
    // The period is stored as a number, so it is read through a variant to compare with 250.
    EXPECT_EQ(after[QStringLiteral("defaults")][QStringLiteral("vq.logging.period")][QStringLiteral("value")]
                  .toVariant().toLongLong(),
              250);
    EXPECT_EQ(after[QStringLiteral("defaults")][QStringLiteral("vq.logging.file")][QStringLiteral("value")]
                  .toString(),
              QStringLiteral("valve.log"));
    // Coming back to the page in the same run shows what was typed.
    page->load(working.get());
    EXPECT_EQ(period->text(), QStringLiteral("250"));
    EXPECT_EQ(file->text(), QStringLiteral("valve.log"));

    // The next run's copy starts afresh.
    vq::variable::Configuration* next = nullptr;
    // The source never received the save, so this copy has neither value.
    source->createWorkingCopy(&next);
    RefPointer<vq::variable::Configuration> nextCopy;
    nextCopy.attach(next);
    page->load(nextCopy.get());
    EXPECT_TRUE(period->text().isEmpty());
    EXPECT_TRUE(file->text().isEmpty());
}

TEST_F(PluginSamplePageTest, SavingWithNothingTypedWritesOnlyAMissingFeature)
{
    // Attaching a new copy to working replaces the previous one on each pass.
    for (const bool featureThere : {true, false}) {
        SCOPED_TRACE(featureThere ? "feature there" : "feature missing");
        vq::variable::Configuration* copy = nullptr;
        source->createWorkingCopy(&copy);
        working.attach(copy);
        if (!featureThere)
            working->removeFeature(model->registry()->findFeature(u"Logging"));
        page->load(working.get());
        // The log is cleared after load, so the counts below cover only what save asked of the
        // host.
        model->state().clearLog();
        page->save(working.get(), true);
        EXPECT_EQ(working->getLastError(), 0);
        EXPECT_EQ(model->state().count(QStringLiteral("setDefaultValue")), 0);
        EXPECT_EQ(model->state().count(QStringLiteral("addFeature")), featureThere ? 0 : 1);
        EXPECT_TRUE(state()[QStringLiteral("defaults")].toObject().isEmpty());
    }
}

TEST_F(PluginSamplePageTest, InvalidPeriodPostsOneErrorRefusesToSaveAndClearsWhenMended)
{
    page->load(working.get());
    period->clear();
    QTest::keyClicks(period, QStringLiteral("12x"));
    // Three keystrokes but one entry: "1" and "12" are valid, and only "12x" posts an error.
    ASSERT_EQ(dialog.messages.log.size(), 1u);
    EXPECT_EQ(dialog.messages.log[0].rfind("error The log period must be", 0), 0u);
    EXPECT_EQ(dialog.messages.pages[0], static_cast<Page*>(page));

    const QJsonObject before = state();
    // A refused save throws, changes nothing in the configuration and posts no second message.
    EXPECT_THROW(page->save(working.get(), true), vq::qel::exception::Exception);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(dialog.messages.log.size(), 1u);

    // Backspace leaves "12", which is valid again, so the error posted with id 0 is removed.
    QTest::keyClick(period, Qt::Key_Backspace);
    EXPECT_EQ(dialog.messages.log.back(), "remove 0");
    EXPECT_NO_THROW(page->save(working.get(), true));
}

TEST_F(PluginSamplePageTest, SwitchedOffRemovesItsFeature)
{
    page->load(working.get());
    // The sample configuration also carries Scaling, and switching the page off must leave that
    // feature in place.
    page->save(working.get(), false);
    EXPECT_FALSE(state()[QStringLiteral("features")].toArray().contains(QStringLiteral("Logging")));
    EXPECT_TRUE(state()[QStringLiteral("features")].toArray().contains(QStringLiteral("Scaling")));
}

TEST_F(PluginSamplePageTest, SwitchedOffWhenTheHostRefusesLeavesItsFeatureAndTheHostsError)
{
    page->load(working.get());
    const QJsonObject before = state();
    model->state().clearLog();
    // The host's next removeFeature fails with code 42. The save does not throw; the failure is
    // left in the configuration's last error.
    model->state().injectOnce(QStringLiteral("removeFeature"), 42, QStringLiteral("Logging"));
    page->save(working.get(), false);
    // The refusal is the last the host was asked: the dialog reads it and keeps the page on.
    EXPECT_EQ(working->getLastError(), 42);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(model->state().count(QStringLiteral("removeFeature")), 1);
}
