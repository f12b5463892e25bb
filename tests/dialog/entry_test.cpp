// The entry points and the application object: results, reuse, teardown.
#include "DialogTestSupport.h"

#include "objects/HostModel.h"
#include "variable/HostDialogServices.h"
#include "variable/dialog/Event.h"
#include "variable/dialog/EventListener.h"
#include "variable/dialog/EventManager.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageList.h"
#include "variable/dialog/PluginPagePane.h"
#include "variable/dialog/PageListModel.h"
#include "variable/dialog/PluginLibraries.h"
#include "vq/qel/exception/Exception.h"

#include <QDialog>
#include <QPointer>

#include <stdexcept>
#include <QStackedWidget>

namespace dialog_test {
namespace {

using vq::variable::dialog::DialogApplication;
using vq::variable::dialog::g_application;

// Each row sets the host up, calls an entry point and checks the result, whether the application
// object survives, that exactly the accepted runs commit, and that the host is left with a single
// reference.
TEST_F(DialogTest, ShowTarsivelResultTable)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<bool()> call;
        bool expected;
        bool applicationKept;
    };
    auto accept = [](TarsivelImpl* d) { d->accept(); };
    auto cancel = [](TarsivelImpl* d) { d->reject(); };
    // Null arguments and missing services fail without leaving an application; a dialog the host
    // did not store, or a configuration the dialog rejects, fails but keeps it.
    const std::vector<Case> cases = {
        {"null host", [] {}, [&] { return showWith(nullptr, source(), model->registry(), helper, accept); },
         false, false},
        {"null source", [] {}, [&] { return showWith(host, nullptr, model->registry(), helper, accept); },
         false, false},
        {"null helper on the first call", [] {},
         [&] { return showWith(host, source(), model->registry(), nullptr, accept); }, false, false},
        {"no dialog services", [&] { host->setAnswer(tsvhost::DialogHost::Answer::NoInterface); },
         [&] { return show(source(), accept); }, false, false},
        {"null services interface", [&] { host->setAnswer(tsvhost::DialogHost::Answer::NullInterface); },
         [&] { return show(source(), accept); }, false, false},
        {"no dialog stored", [&] { host->setStoreDialog(false); }, [&] { return show(source(), accept); },
         false, true},
        {"accepted", [] {}, [&] { return show(source(), accept); }, true, true},
        {"cancelled", [] {}, [&] { return show(source(), cancel); }, false, true},
        {"invalid configuration", [] {}, [&] { return show(source("noGroup"), accept); }, false, true},
        {"other exception while the object is made",
         [&] { DialogApplication::setPluginLoader([](auto*, auto&) { throw std::runtime_error("odd"); }); },
         [&] { return show(source(), accept); }, false, false},
        {"in-house exception while the object is made",
         [&] {
             DialogApplication::setPluginLoader([](auto*, auto&) { throw vq::qel::exception::Exception(); });
         },
         [&] { return show(source(), accept); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the host's answer, dialog storing and loader before each case, so one row's
        // prepare cannot leak into the next.
        host->setAnswer(tsvhost::DialogHost::Answer::Services);
        host->setStoreDialog(true);
        installLoader();
        c.prepare();
        model->state().clearLog();
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_EQ(g_application != nullptr, c.applicationKept);
        EXPECT_EQ(model->state().count(QStringLiteral("commit")), c.expected ? 1 : 0);
        EXPECT_EQ(host->references(), 1);
        // Every row starts with no application, which the null-helper row needs, since only a
        // first call takes the helper.
        DestroyTarsivel();
        EXPECT_EQ(host->lastDialog(), nullptr) << "no dialog outlives the teardown";
    }
}

// Dialog services of a test's own: every interface is these, every reference counted.
class CountedServices : public vq::variable::HostDialogServices {
public:
    // Hands out this object for any interface and counts the reference, so the tests can check
    // every reference is given back.
    win::HRESULT QueryInterface(win::REFIID, void** object) override
    {
        *object = static_cast<vq::variable::HostDialogServices*>(this);
        ++refs;
        return win::S_OK;
    }
    win::ULONG AddRef() override { return ++refs; }
    // Never deletes: the objects live on the test's stack and start at 1 for that owner.
    win::ULONG Release() override { return --refs; }
    int refs = 1;
};

// Dialog services whose last step fails after the dialog was stored.
class FailingServices final : public CountedServices {
public:
    // Stores the dialog so construction has gone past that step; made is a QPointer, so the test
    // sees whether the dialog was deleted after getHelpSubfolder throws.
    win::HRESULT createDialog(vq::variable::DialogFactory factory, QDialog** slot) override
    {
        *slot = factory();
        made = *slot;
        return win::S_OK;
    }
    win::HRESULT loadTranslation(const vq::qel::WChar*, int) override { return win::S_OK; }
    win::HRESULT getHelpSubfolder(vq::qel::WChar**) override { throw vq::qel::exception::Exception(); }
    QPointer<QDialog> made;
};

// After the failure no application, dialog or extra reference to the services or the helper may
// remain.
TEST_F(DialogTest, FailedConstructionDeletesTheStoredDialog)
{
    FailingServices services;
    EXPECT_FALSE(showWith(&services, source(), model->registry(), helper, nullptr));
    EXPECT_EQ(g_application, nullptr);
    EXPECT_TRUE(services.made.isNull());
    EXPECT_EQ(services.refs, 1);
    EXPECT_EQ(helper->references(), 1);
}

// Dialog services that call ShowTarsivel from inside one of their steps.
class NestingServices final : public CountedServices {
public:
    NestingServices(tsvhost::DialogHost* hostServices, std::string step, std::function<bool()> nested)
        : inner(hostServices), nestAt(std::move(step)), nestedCall(std::move(nested))
    {
    }
    // Each step first gives the nested call its chance, then forwards to the fixture's host, so
    // the outer run still works.
    win::HRESULT createDialog(vq::variable::DialogFactory factory, QDialog** slot) override
    {
        nest("createDialog");
        return inner->createDialog(factory, slot);
    }
    win::HRESULT loadTranslation(const vq::qel::WChar* fileName, int flags) override
    {
        nest("loadTranslation");
        return inner->loadTranslation(fileName, flags);
    }
    win::HRESULT getHelpSubfolder(vq::qel::WChar** name) override
    {
        nest("getHelpSubfolder");
        return inner->getHelpSubfolder(name);
    }
    void nest(const std::string& step)
    {
        // The nested call runs only at the named step, and its result is recorded; the test
        // expects exactly one false.
        if (step == nestAt)
            nestedResults.push_back(nestedCall());
    }
    tsvhost::DialogHost* inner;
    std::string nestAt;
    std::function<bool()> nestedCall;
    std::vector<bool> nestedResults;
};

TEST_F(DialogTest, ShowWhileTheApplicationIsMadeIsRefused)
{
    // The last step is not a service call: the plug-in loader below triggers it.
    for (const char* step : {"loadTranslation", "createDialog", "getHelpSubfolder", "plug-in loading"}) {
        SCOPED_TRACE(step);
        NestingServices services(host, step, [&] {
            return ShowTarsivel(&services, source(), model->registry(), helper, false);
        });
        int pluginLoads = 0;
        DialogApplication::setPluginLoader([&](auto*, auto&) {
            ++pluginLoads;
            services.nest("plug-in loading");
        });
        const int dialogsBefore = host->createDialogCalls();
        EXPECT_TRUE(showWith(&services, source(), model->registry(), helper, [&](TarsivelImpl* d) {
            // Two references: the fixture's and the one application object's, so the nested call
            // built no second one.
            EXPECT_EQ(helper->references(), 2) << "one application object holds the helper";
            d->accept();
        }));
        // The refused nested call made nothing: one plug-in load and one created dialog, both from
        // the outer run.
        EXPECT_EQ(services.nestedResults, std::vector<bool>{false});
        EXPECT_EQ(pluginLoads, 1);
        EXPECT_EQ(host->createDialogCalls() - dialogsBefore, 1);
        EXPECT_EQ(services.refs, 1);
        DestroyTarsivel();
        EXPECT_EQ(helper->references(), 1);
        EXPECT_EQ(host->lastDialog(), nullptr);
    }
}

TEST_F(DialogTest, LaterCallsKeepTheFirstRegistryAndHelper)
{
    QString error;
    auto otherModel = tsvhost::HostModel::fromFile(QStringLiteral(TSV_TEST_DIR "/model.json"), &error);
    ASSERT_TRUE(otherModel);
    tsvhost::HostHelper* otherHelper = otherModel->makeHelper();
    auto accept = [](TarsivelImpl* d) { d->accept(); };
    EXPECT_TRUE(show(source(), accept));
    EXPECT_EQ(helper->references(), 2);
    // The second call brings another model's registry and helper; the dialog must still show those
    // of the first call.
    EXPECT_TRUE(showWith(host, source(), otherModel->registry(), otherHelper, [&](TarsivelImpl* d) {
        EXPECT_EQ(d->featureRegistry(), model->registry());
        EXPECT_EQ(d->helper(), helper);
        d->accept();
    }));
    // The other helper is never held or queried; both getTypeInfo calls of the two runs go to the
    // first helper.
    EXPECT_EQ(otherHelper->references(), 1);
    EXPECT_EQ(otherHelper->calls(QStringLiteral("getTypeInfo")), 0);
    EXPECT_EQ(helper->calls(QStringLiteral("getTypeInfo")), 2);
    // The test owns the reference that makeHelper handed out.
    otherHelper->release();
}

// Destroying with no application does nothing; a show after destroying builds everything anew, so
// each setup step is counted twice.
TEST_F(DialogTest, DestroyBeforeShowTwiceAndShowAfterDestroy)
{
    DestroyTarsivel();
    DestroyTarsivel();
    EXPECT_EQ(g_application, nullptr);
    auto accept = [](TarsivelImpl* d) { d->accept(); };
    int loads = 0;
    DialogApplication::setPluginLoader([&](auto*, auto&) { ++loads; });
    EXPECT_TRUE(show(source(), accept));
    QDialog* first = host->lastDialog();
    DestroyTarsivel();
    EXPECT_EQ(g_application, nullptr);
    EXPECT_EQ(host->lastDialog(), nullptr);
    EXPECT_EQ(helper->references(), 1);
    DestroyTarsivel();
    EXPECT_TRUE(show(source(), accept));
    EXPECT_NE(host->lastDialog(), nullptr);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(host->translationRequests(), 2);
    EXPECT_EQ(host->lastTranslationFile(), QStringLiteral("Tarsivel.qm"));
    EXPECT_EQ(host->lastTranslationFlags(), 0);
    EXPECT_EQ(host->createDialogCalls(), 2);
    EXPECT_EQ(host->helpSubfolderRequests(), 2);
    EXPECT_EQ(g_application->helpSubfolder, QStringLiteral("variable"));
    (void)first;
}

// The fixture drops its reference so the page's deletion shows that teardown released everything
// else.
TEST_F(DialogTest, DestroyDuringARunEndsItAndTearsDownAfterwards)
{
    TestPage* page = addPage(QStringLiteral("Extra"));
    bool deleted = false;
    page->deleted = &deleted;
    pages.clear(); // the plug-in and the pane hold the page now
    bool showAgain = true;
    EXPECT_FALSE(show(source(), [&](TarsivelImpl* d) {
        // Inside the run the application is only marked for teardown and the dialog hidden; it
        // goes once the run returns.
        DestroyTarsivel();
        EXPECT_NE(g_application, nullptr) << "not under the dialog's own modal loop";
        EXPECT_FALSE(d->isVisible());
        // A show while the run is still on the stack is refused.
        showAgain = ShowTarsivel(host, source(), model->registry(), helper, false);
    }));
    EXPECT_FALSE(showAgain);
    EXPECT_EQ(g_application, nullptr);
    EXPECT_EQ(host->lastDialog(), nullptr);
    EXPECT_EQ(model->state().count(QStringLiteral("commit")), 0);
    // Dropping the plug-in releases the last holder, and the page is deleted.
    offered.clear();
    EXPECT_TRUE(deleted);
}

// Records each event type and tears the application down on hearing OK.
struct DestroyOnOk : vq::variable::dialog::EventListener {
    void onEvent(vq::variable::dialog::Event* event) override
    {
        types.push_back(event->type());
        if (event->type() == vq::variable::dialog::Event::DialogOK)
            DestroyTarsivel();
    }
    std::vector<int> types;
};

// Accepted already heard means committed: the run returns true and no Cancel follows the OK.
TEST_F(DialogTest, DestroyFromAnOkListenerStillCommitsWhatItHeardAccepted)
{
    DestroyOnOk listener;
    EXPECT_TRUE(show(source(), [&](TarsivelImpl* d) {
        d->eventManager()->addListener(&listener);
        d->accept();
    }));
    EXPECT_EQ(listener.types, std::vector<int>{vq::variable::dialog::Event::DialogOK}) << "no Cancel after OK";
    EXPECT_EQ(g_application, nullptr);
    EXPECT_EQ(model->state().count(QStringLiteral("commit")), 1);
}

TEST_F(DialogTest, DestroyInsideTheFeatureCheckEndsTheRunBeforeAnythingIsTold)
{
    DestroyOnOk listener;
    // The application persists after this run, so the listener stays registered for the next show;
    // the Cancel it hears is cleared.
    show(source(), [&](TarsivelImpl* d) { d->eventManager()->addListener(&listener); });
    listener.types.clear();
    // The text source makes the feature check ask the user; destroying from that prompt ends the
    // run before the during callback, any event or a commit.
    prompts->onDialog = [] { DestroyTarsivel(); };
    EXPECT_FALSE(show(source("text"), [](TarsivelImpl* d) { d->accept(); }));
    EXPECT_EQ(prompts->dialogs, 1);
    EXPECT_FALSE(duringRan);
    EXPECT_TRUE(listener.types.empty());
    EXPECT_EQ(g_application, nullptr);
    EXPECT_EQ(model->state().count(QStringLiteral("commit")), 0);
}

TEST_F(DialogTest, DestroyFromAPageSaveOnOkFiresOnlyTheCancelEvent)
{
    TestPage* page = addPage(QStringLiteral("Extra"));
    // The save runs inside OK, before listeners hear it, so teardown there turns the ending into a
    // single Cancel and no commit.
    page->onSave = [](Configuration*, bool) { DestroyTarsivel(); };
    DestroyOnOk listener;
    EXPECT_FALSE(show(source(), [&](TarsivelImpl* d) {
        d->eventManager()->addListener(&listener);
        choose(d, 1);
        d->accept();
    }));
    EXPECT_EQ(listener.types, std::vector<int>{vq::variable::dialog::Event::DialogCancelled});
    EXPECT_EQ(g_application, nullptr);
    EXPECT_EQ(model->state().count(QStringLiteral("commit")), 0);
}

struct DestroyOnCancel : vq::variable::dialog::EventListener {
    int cancels = 0;
    void onEvent(vq::variable::dialog::Event* event) override
    {
        if (event->type() == vq::variable::dialog::Event::DialogCancelled) {
            ++cancels;
            DestroyTarsivel();
        }
    }
};

// Destroying from inside the Cancel listener must not cause a second rejection.
TEST_F(DialogTest, DestroyFromACancelListenerRejectsOnce)
{
    DestroyOnCancel listener;
    EXPECT_FALSE(show(source(), [&](TarsivelImpl* d) {
        d->eventManager()->addListener(&listener);
        d->reject();
    }));
    EXPECT_EQ(listener.cancels, 1);
    EXPECT_EQ(g_application, nullptr);
    EXPECT_EQ(model->state().count(QStringLiteral("commit")), 0);
}

TEST_F(DialogTest, TeardownOrderPluginsDialogLibrariesHelper)
{
    std::vector<std::string> journal;
    // Each plug-in and page writes to the journal as it is destroyed, which gives the order of
    // teardown.
    DialogApplication::setPluginLoader([&](auto*, std::vector<RefPointer<Plugin>>& list) {
        auto* plugin = new TestPlugin;
        plugin->journal = &journal;
        auto* page = new TestPage(QStringLiteral("Extra"));
        page->journal = &journal;
        plugin->offer(page);
        list.push_back(RefPointer<Plugin>(plugin));
    });
    EXPECT_TRUE(show(source(), [](TarsivelImpl* d) { d->accept(); }));
    // The dialog still exists after the run because the application persists until
    // DestroyTarsivel.
    QObject::connect(dialog(), &QObject::destroyed, [&] {
        // Subtracts the fixture's own reference, so 1 means the application still held the helper
        // when the dialog went.
        journal.push_back("dialog, helper held: " + std::to_string(helper->references() - 1));
    });
    DestroyTarsivel();
    // The pages go with the dialog's panes, after the plug-ins let go of them
    // and before the rest of the dialog.
    EXPECT_EQ(journal, (std::vector<std::string>{"plugin", "page Extra", "dialog, helper held: 1"}));
    // The plug-in libraries are released, and the helper is back to the fixture's reference alone.
    EXPECT_TRUE(vq::variable::dialog::g_sharedLibraries.empty());
    EXPECT_EQ(helper->references(), 1);
}

struct TypeRecorder : vq::variable::dialog::EventListener {
    std::vector<int> types;
    void onEvent(vq::variable::dialog::Event* event) override { types.push_back(event->type()); }
};

// A page keeps the pointers it was given and uses them in its destructor; they must still answer
// then, after OK and after Cancel.
TEST_F(DialogTest, EverythingThePageWasGivenAnswersUntilThePageEnds)
{
    using vq::variable::dialog::Event;
    using vq::variable::dialog::EventManager;
    struct Case {
        const char* name;
        bool accept;
    };
    for (const Case& c : {Case{"after OK", true}, Case{"after Cancel", false}}) {
        SCOPED_TRACE(c.name);
        // A page that registers in attach and unregisters in its destructor,
        // through the pointer it was given; only its pane keeps it alive.
        TypeRecorder listener;
        EventManager* given = nullptr;
        struct AtEnd {
            bool ran = false;
            EventManager* eventManager = nullptr;
            bool feedback = false;
            vq::variable::ZTHelper* helper = nullptr;
            vq::variable::FeatureRegistry* registry = nullptr;
        } atEnd;
        auto* page = new TestPage(QStringLiteral("Listening"));
        page->onAttach = [&](PageContainer* container) {
            given = container->dialog()->eventManager();
            given->addListener(&listener);
        };
        // The page is captured by value because this runs inside its destructor, while the
        // container it was attached to is still reachable.
        page->onDestroy = [&, page] {
            auto* shell = page->container->dialog();
            atEnd = AtEnd{true, shell->eventManager(), shell->feedback() != nullptr, shell->helper(),
                          shell->featureRegistry()};
            given->removeListener(&listener);
        };
        addPlugin()->offer(page);
        EXPECT_EQ(show(source(), [&](TarsivelImpl* d) {
                      if (c.accept)
                          d->accept();
                  }),
                  c.accept);
        // With the plug-in gone only the pane holds the page, so DestroyTarsivel deletes it.
        offered.clear();
        DestroyTarsivel();
        EXPECT_EQ(g_application, nullptr);
        EXPECT_TRUE(atEnd.ran);
        EXPECT_EQ(atEnd.eventManager, given);
        EXPECT_TRUE(atEnd.feedback);
        EXPECT_EQ(atEnd.helper, static_cast<vq::variable::ZTHelper*>(helper));
        EXPECT_EQ(atEnd.registry, model->registry());
        // The listener hears only the ending of its own run.
        EXPECT_EQ(listener.types, std::vector<int>{c.accept ? Event::DialogOK : Event::DialogCancelled});
    }
}

// Builds plug-ins that fail in different ways next to one plain plug-in with a good page.
TEST_F(DialogTest, PluginPagesAreCheckedAndFailuresSkipOnlyTheirPlugin)
{
    TestPlugin* failing = addPlugin();
    failing->throwNotFound = true;
    TestPlugin* mixed = addPlugin();
    NotAPage stranger;
    mixed->offer(&stranger);
    auto* broken = new TestPage(QStringLiteral("Broken"));
    broken->attachThrows = true;
    bool brokenDeleted = false;
    broken->deleted = &brokenDeleted;
    mixed->offer(broken);
    auto* later = new TestPage(QStringLiteral("Later"));
    mixed->offer(later, 1001);
    TestPlugin* zv = addPlugin();
    zv->zv = 1;
    zv->offer(new TestPage(QStringLiteral("Foreign")));
    TestPage* good = addPage(QStringLiteral("Good"));
    EXPECT_TRUE(show(source(), [&](TarsivelImpl* d) {
        // Row 0 and Good: no pane is made for the stranger, Broken, Later or Foreign.
        ASSERT_EQ(d->pageStackWidget()->count(), 2);
        EXPECT_EQ(d->paneAt(1)->container()->page(), good);
        d->accept();
    }));
    // Broken was given back by the dialog after its attach threw, and the stranger likewise.
    EXPECT_EQ(broken->references(), 1) << "only the plug-in holds the page whose attach failed";
    EXPECT_EQ(stranger.refs, 1);
    // Good has three holders while the dialog lives: the fixture, its plug-in and its pane.
    EXPECT_EQ(good->references(), 3);
    DestroyTarsivel();
    // Broken is deleted only once the fixture drops its plug-ins.
    offered.clear();
    EXPECT_TRUE(brokenDeleted);
}

} // namespace
} // namespace dialog_test
