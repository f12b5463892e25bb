// Switching pages, toggling them, errors holding the list, type changes.
#include "DialogTestSupport.h"

#include "objects/HostModel.h"
#include "BuiltinGeneralPage.h"
#include "variable/dialog/Event.h"
#include "variable/dialog/EventListener.h"
#include "variable/dialog/EventManager.h"
#include "variable/dialog/Exceptions.h"
#include "variable/dialog/MessagePane.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageFeedback.h"
#include "variable/dialog/PageList.h"
#include "variable/dialog/PageListModel.h"
#include "variable/dialog/PluginPagePane.h"
#include "vq/qel/String.h"
#include "vq/qel/exception/Exception.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStackedWidget>

#include <functional>
#include <string>

namespace dialog_test {
namespace {

using tsvhost::ConfigurationImpl;
using vq::variable::dialog::Event;
using vq::variable::dialog::EventListener;

// The working copy is cast to the test host's ConfigurationImpl so the tests can ask it
// hasFeature.
ConfigurationImpl* copyOf(TarsivelImpl* d)
{
    return static_cast<ConfigurationImpl*>(d->currentWorkingCopy());
}

// A page that posts an error on its own strip and then fails.
void postThenThrow(TestPage* page)
{
    // The page reaches the dialog through its container, posts an error on its own strip and then
    // throws. The tests can then check that a failed step leaves no message of the page behind.
    page->container->dialog()->feedback()->postError(page, vq::qel::WString(u"half done"));
    throw vq::qel::exception::Exception();
}

TEST_F(DialogTest, RefusedToggleOnIsUndoneWhole)
{
    // In rowStates each row is two characters: 'a' when the page is active and 't' when it can be
    // toggled, with '-' for either one missing. Here General is "a-", and Logs without Logging is
    // "-t".
    TestPage* page = addPage(QStringLiteral("Logs"), {QStringLiteral("Logging")});
    show(source(), [&](TarsivelImpl* d) {
        choose(d, 1);
        const QStringList before = rowStates(d);
        EXPECT_EQ(before, (QStringList{"a-", "-t"}));
        const int loads = page->loads;
        // Census counts the live host Configuration objects; comparing the count before and after
        // the click shows the toggle's trial copy was freed.
        const int live = tsvhost::Census::live("Configuration");
        // The host refuses the next addFeature once, so switching Logs on fails.
        model->state().injectOnce(QStringLiteral("addFeature"), 42);
        d->paneAt(1)->checkBox()->click();
        EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("Zantrel error code 42: The host refused the change.")});
        // An unchanged load count shows the refused page was not reloaded.
        EXPECT_EQ(page->loads, loads);
        EXPECT_EQ(rowStates(d), before);
        EXPECT_EQ(tsvhost::Census::live("Configuration"), live) << "trial copy released";
        EXPECT_FALSE(d->paneAt(1)->checkBox()->isChecked());
        // The page's container is disabled again, just as the unchecked box says.
        EXPECT_FALSE(d->paneAt(1)->container()->isEnabledTo(d->paneAt(1)));
        EXPECT_FALSE(copyOf(d)->hasFeature(QStringLiteral("Logging")));
        choose(d, 0);
        EXPECT_TRUE(page->saves.empty()) << "a refused page is not saved as enabled";
        d->accept();
    });
}

TEST_F(DialogTest, RefusedToggleOffIsUndoneWhole)
{
    TestPage* page = addPage(QStringLiteral("Logs"), {QStringLiteral("Logging")});
    // "logged" already has Logging, so Logs starts active and toggleable ("at") with its box
    // checked.
    show(source("logged"), [&](TarsivelImpl* d) {
        choose(d, 1);
        EXPECT_EQ(rowStates(d), (QStringList{"a-", "at"}));
        // Refusing removeFeature makes switching off fail, so the page keeps its feature and stays
        // on.
        model->state().injectOnce(QStringLiteral("removeFeature"), 42);
        d->paneAt(1)->checkBox()->click();
        EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("Zantrel error code 42: The host refused the change.")});
        EXPECT_EQ(rowStates(d), (QStringList{"a-", "at"}));
        EXPECT_TRUE(d->paneAt(1)->checkBox()->isChecked());
        EXPECT_TRUE(d->paneAt(1)->container()->isEnabledTo(d->paneAt(1)));
        EXPECT_TRUE(page->saves.empty()) << "not saved as disabled";
        EXPECT_TRUE(copyOf(d)->hasFeature(QStringLiteral("Logging")));
        choose(d, 0);
        // Leaving the page saves it once as enabled, since it stayed on.
        EXPECT_EQ(page->saves, std::vector<bool>{true});
        d->accept();
    });
}

TEST_F(DialogTest, FailureAfterAnAcceptedToggleUndoesItWhole)
{
    TestPage* page = addPage(QStringLiteral("Logs"), {QStringLiteral("Logging")});
    // A second page with the same feature is there so a recompute of the rows can be made to fail
    // through its feature query.
    TestPage* other = addPage(QStringLiteral("More logs"), {QStringLiteral("Logging")});
    auto throwing = [page] { postThenThrow(page); };
    struct Case {
        const char* name;
        const char* configuration;
        std::function<void()> fail;
        QStringList rows;
        bool on;
    };
    // Each case arms one failure that comes after the toggle itself was accepted. rows is the row
    // state before the click and must be the same after it, and on is where the switch must end
    // up.
    const Case cases[] = {
        {"on, recompute fails", "plain", [&] { other->featuresThrow = true; }, {"a-", "-t", "-t"}, false},
        {"on, load fails", "plain", [&] { page->onLoad = throwing; }, {"a-", "-t", "-t"}, false},
        {"off, recompute fails", "logged", [&] { other->featuresThrow = true; }, {"a-", "at", "at"}, true},
        {"off, save fails", "logged", [&] { page->onSave = [&](Configuration*, bool) { throwing(); }; },
         {"a-", "at", "at"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(source(c.configuration), [&](TarsivelImpl* d) {
            choose(d, 1);
            ASSERT_EQ(rowStates(d), c.rows);
            const int live = tsvhost::Census::live("Configuration");
            prompts->messages.clear();
            page->saves.clear();
            // The failure is armed just before the click and disarmed right after, so leaving the
            // page and accept() run normally.
            c.fail();
            d->paneAt(1)->checkBox()->click();
            other->featuresThrow = false;
            page->onLoad = nullptr;
            page->onSave = nullptr;
            EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("unspecified exception")});
            EXPECT_EQ(rowStates(d), c.rows);
            EXPECT_EQ(d->paneAt(1)->checkBox()->isChecked(), c.on);
            EXPECT_EQ(d->paneAt(1)->container()->isEnabledTo(d->paneAt(1)), c.on);
            EXPECT_EQ(tsvhost::Census::live("Configuration"), live) << "trial copy released";
            // What the page posted went with the switch: nothing holds OK or the list.
            EXPECT_EQ(d->paneAt(1)->messages()->messageCount(), 0);
            EXPECT_TRUE(d->okPushButton()->isEnabled());
            page->saves.clear();
            // Leaving afterwards saves the page only in the off cases, where the page is on again.
            choose(d, 0);
            EXPECT_EQ(d->pageStackWidget()->currentIndex(), 0);
            // Leaving saves the page only when it is switched on again.
            EXPECT_EQ(page->saves, c.on ? std::vector<bool>{true} : std::vector<bool>{});
            d->accept();
        });
    }
}

// A page the host will not let go of stays on: the working copy still holds
// its features, so the switch goes back, and OK saves and commits the page.
TEST_F(DialogTest, PageTheHostWillNotSwitchOffStaysOn)
{
    // Both pages use Logging, so the feature stays wanted by "More logs" as well.
    TestPage* page = addPage(QStringLiteral("Logs"), {QStringLiteral("Logging")});
    addPage(QStringLiteral("More logs"), {QStringLiteral("Logging")});
    tsvhost::ConfigurationImpl* logged = sourceImpl(QStringLiteral("logged"));
    EXPECT_TRUE(show(logged, [&](TarsivelImpl* d) {
        choose(d, 1);
        const QStringList rows = rowStates(d);
        // The page writes on every save, as pages do: its switched-off write is refused.
        page->onSave = [&](Configuration* c, bool enabled) {
            // The refusal is armed inside the save and only when it is disabled, so only the
            // switched-off write fails. The enabled save at OK writes "Kept" as normal.
            if (!enabled)
                model->state().injectOnce(QStringLiteral("setName"), static_cast<int>(0x8BBB0300u));
            c->setName(vq::qel::String("Kept"));
        };
        prompts->messages.clear();
        d->paneAt(1)->checkBox()->click();
        // Exactly one box shows the refused switch-off, and the page stays on with its rows
        // unchanged.
        EXPECT_EQ(prompts->messages.size(), 1);
        EXPECT_TRUE(d->paneAt(1)->checkBox()->isChecked());
        EXPECT_TRUE(d->paneAt(1)->container()->isEnabledTo(d->paneAt(1)));
        EXPECT_EQ(rowStates(d), rows);
        page->saves.clear();
        d->accept();
        EXPECT_EQ(page->saves, std::vector<bool>{true});
        page->onSave = nullptr;
    }));
    // The commit carried both the feature and the name from the page's last enabled save into the
    // source.
    EXPECT_TRUE(logged->hasFeature(QStringLiteral("Logging")));
    EXPECT_EQ(logged->getName(), vq::qel::String("Kept"));
}

// The host refuses the first of a page's two features as it is switched off.
// Whatever the page makes of that, the working copy still holds the feature:
// the page stays on, and OK saves it and commits both features.
TEST_F(DialogTest, PageLeftWithAFeatureAfterItsSwitchOffStaysOn)
{
    enum class Refusal { PageGoesOn, PageStops, PageThrowsFirst };
    struct Case {
        const char* name;
        Refusal page;
        QString box;
    };
    const Case cases[] = {
        {"the page goes on past the refusal", Refusal::PageGoesOn,
         QStringLiteral("The page could not be switched off: the variable still has Logging.")},
        {"the page stops at the refusal", Refusal::PageStops,
         QStringLiteral("Zantrel error code 42: The host refused the change.")},
        {"the page throws an ignored error first", Refusal::PageThrowsFirst,
         QStringLiteral("The page could not be switched off: the variable still has Logging, Scaling.")},
    };
    // The page's save below mirrors a page that handles its own features: enabled, it adds each
    // missing feature; disabled, it removes them in order, Logging first.
    TestPage* page = addPage(QStringLiteral("Both"), {QStringLiteral("Logging"), QStringLiteral("Scaling")});
    vq::variable::FeatureRegistry* registry = model->registry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->onSave = [&](Configuration* conf, bool enabled) {
            // In the throwing case the save gives up before removing anything, so both features
            // stay and the box lists Logging, Scaling.
            if (!enabled && c.page == Refusal::PageThrowsFirst)
                throw vq::variable::dialog::exception::UserError();
            for (const vq::qel::WString& name : page->features) {
                vq::variable::Feature* feature = registry->findFeature(name.c_str());
                if (enabled) {
                    if (!static_cast<ConfigurationImpl*>(conf)->hasFeature(QString::fromUtf16(name.c_str())))
                        conf->addFeature(feature);
                    continue;
                }
                conf->removeFeature(feature);
                // In the stopping case the refused Logging removal ends the save before Scaling is
                // touched, so only the host's error is shown. In the going-on case Scaling is
                // still removed, and the box lists Logging alone.
                if (c.page == Refusal::PageStops && conf->getLastError() != 0)
                    return;
            }
            // Its values, written on every save as pages do.
            if (enabled)
                conf->setName(vq::qel::String("Saved"));
        };
        // A fresh source for each case, with Scaling added on top of "logged", so both features
        // are present and the row starts as "at".
        ConfigurationImpl* edited = sourceImpl(QStringLiteral("logged"));
        edited->initFeature(registry->findFeature(u"Scaling"));
        prompts->messages.clear();
        EXPECT_TRUE(show(edited, [&](TarsivelImpl* d) {
            choose(d, 1);
            const QStringList rows = rowStates(d);
            ASSERT_EQ(rows, (QStringList{"a-", "at"}));
            // The trial copy's removal goes through; the page's own is refused.
            tsvhost::Injection refusal;
            refusal.operation = QStringLiteral("removeFeature");
            refusal.argument = QStringLiteral("Logging");
            refusal.code = 42;
            // skip = 1 lets the first Logging removal through (the trial copy's) and refuses the
            // second (the page's own).
            refusal.skip = 1;
            model->state().inject(refusal);
            d->paneAt(1)->checkBox()->click();
            // Clearing the injections keeps any unused refusal from reaching the accept() below.
            model->state().clearInjections();
            EXPECT_EQ(prompts->texts(), QStringList{c.box});
            EXPECT_TRUE(d->paneAt(1)->checkBox()->isChecked());
            EXPECT_TRUE(d->paneAt(1)->container()->isEnabledTo(d->paneAt(1)));
            EXPECT_EQ(rowStates(d), rows);
            EXPECT_TRUE(copyOf(d)->hasFeature(QStringLiteral("Logging")));
            EXPECT_TRUE(d->okPushButton()->isEnabled());
            page->saves.clear();
            d->accept();
            EXPECT_EQ(page->saves, std::vector<bool>{true});
        }));
        // After OK, the source has both features and the name from the enabled save.
        EXPECT_TRUE(edited->hasFeature(QStringLiteral("Logging")));
        EXPECT_TRUE(edited->hasFeature(QStringLiteral("Scaling")));
        EXPECT_EQ(edited->getName(), vq::qel::String("Saved"));
    }
    // The hook captured the loop's case by reference, so it is cleared once the loop ends.
    page->onSave = nullptr;
}

TEST_F(DialogTest, PageThatFailsToLoadIsNeitherShownNorSavedNorHoldsOk)
{
    TestPage* extra = addPage(QStringLiteral("Extra"));
    TestPage* broken = addPage(QStringLiteral("Broken"));
    broken->onLoad = [broken] { postThenThrow(broken); };
    EXPECT_TRUE(show(source(), [&](TarsivelImpl* d) {
        const QStringList rows = rowStates(d);
        // The failing switch is tried from General and from Extra. Both times the shown page and
        // the list selection stay where they were.
        for (int from : {0, 1}) {
            SCOPED_TRACE(from);
            choose(d, from);
            ASSERT_EQ(d->pageStackWidget()->currentIndex(), from);
            prompts->messages.clear();
            choose(d, 2);
            // One box with the Exception's default text shows the load failure; the error the page
            // posted before throwing does not stay to hold OK or the rows.
            EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("unspecified exception")});
            EXPECT_EQ(d->pageStackWidget()->currentIndex(), from);
            EXPECT_EQ(d->pageListWidget()->currentIndex().row(), from);
            // The hidden page's error is gone with it: OK and every row are free.
            EXPECT_EQ(d->paneAt(2)->messages()->messageCount(), 0);
            EXPECT_TRUE(d->okPushButton()->isEnabled());
            EXPECT_EQ(rowStates(d), rows);
        }
        d->accept();
    }));
    EXPECT_TRUE(broken->saves.empty());
    // Saved when it was left for the broken page, and on OK.
    EXPECT_EQ(extra->saves, (std::vector<bool>{true, true}));
}

TEST_F(DialogTest, ToggleOnRecomputesAndLoads)
{
    TestPage* page = addPage(QStringLiteral("Logs"), {QStringLiteral("Logging")});
    show(source(), [&](TarsivelImpl* d) {
        choose(d, 1);
        // Switching Logs on recomputes the rows to "at" and loads the page a second time, without
        // showing any message.
        d->paneAt(1)->checkBox()->click();
        EXPECT_TRUE(prompts->messages.empty());
        EXPECT_EQ(rowStates(d), (QStringList{"a-", "at"}));
        EXPECT_EQ(page->loads, 2);
        // The toggle itself does not add Logging to the working copy; the page's save does, when
        // Logs is left.
        EXPECT_FALSE(copyOf(d)->hasFeature(QStringLiteral("Logging"))) << "only the page's save adds it";
        choose(d, 0);
        EXPECT_EQ(page->saves, std::vector<bool>{true});
        d->accept();
    });
}

TEST_F(DialogTest, ToggleAddsFeaturesOneByOneAndStopsAtTheFirstFailure)
{
    addPage(QStringLiteral("Both"), {QStringLiteral("Logging"), QStringLiteral("Alarming")});
    show(source(), [&](TarsivelImpl* d) {
        choose(d, 1);
        model->state().clearLog();
        // The refusal is tied to Logging, the first feature, so the count of 1 shows Alarming is
        // never tried after it.
        model->state().injectOnce(QStringLiteral("addFeature"), 42, QStringLiteral("Logging"));
        d->paneAt(1)->checkBox()->click();
        EXPECT_EQ(model->state().count(QStringLiteral("addFeature")), 1);
        EXPECT_EQ(prompts->messages.size(), 1u);
        d->accept();
    });
}

TEST_F(DialogTest, ToggleOffTable)
{
    // Each case gives the page's save on switch-off, and how many message boxes must follow. The
    // page stays on exactly when a box was shown.
    struct Case {
        const char* name;
        std::function<void(Configuration*)> save;
        int boxes;
    };
    // Pages remove their features when they are saved as disabled.
    const auto removeLogging = [this](Configuration* c) {
        c->removeFeature(model->registry()->findFeature(u"Logging"));
    };
    const Case cases[] = {
        {"saved as disabled", [&](Configuration* c) { removeLogging(c); }, 0},
        {"InvalidConfiguration ignored",
         [&](Configuration* c) {
             removeLogging(c);
             throw vq::variable::dialog::exception::InvalidConfiguration();
         },
         0},
        {"UserError ignored",
         [&](Configuration* c) {
             removeLogging(c);
             throw vq::variable::dialog::exception::UserError();
         },
         0},
        {"host error left in the working copy", [](Configuration* c) { c->setName(vq::qel::String("x")); }, 1},
        // Ignored too, but its feature is still there: the page stays on.
        {"UserError before its feature left", [](Configuration*) { throw vq::variable::dialog::exception::UserError(); },
         1},
    };
    TestPage* page = addPage(QStringLiteral("Logs"), {QStringLiteral("Logging")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts->messages.clear();
        page->saves.clear();
        page->onSave = [&](Configuration* conf, bool) { c.save(conf); };
        // setName is refused once for every case; only the case whose save calls setName uses it
        // up, so the injections are cleared after each run.
        model->state().injectOnce(QStringLiteral("setName"), 42);
        show(source("logged"), [&](TarsivelImpl* d) {
            choose(d, 1);
            EXPECT_EQ(rowStates(d), (QStringList{"a-", "at"}));
            // A warning is posted first so the switch-off can be seen clearing the page's strip.
            d->feedback()->postWarning(page, vq::qel::WString(u"note"));
            d->paneAt(1)->checkBox()->click();
            EXPECT_EQ(d->paneAt(1)->messages()->messageCount(), 0);
            // The toggle saves the page exactly once, as disabled, whichever way the save then
            // fails.
            EXPECT_EQ(page->saves, std::vector<bool>{false});
            EXPECT_EQ(int(prompts->messages.size()), c.boxes);
            EXPECT_EQ(d->paneAt(1)->checkBox()->isChecked(), c.boxes != 0);
            EXPECT_EQ(copyOf(d)->hasFeature(QStringLiteral("Logging")), c.boxes != 0);
            d->reject();
        });
        model->state().clearInjections();
    }
}

TEST_F(DialogTest, UnknownFeatureIsNeitherActiveNorToggleableAndRefused)
{
    addPage(QStringLiteral("Odd"), {QStringLiteral("Logging"), QStringLiteral("Nowhere")});
    show(source(), [&](TarsivelImpl* d) {
        // Nowhere is unknown to the host, so the row is neither active nor toggleable ("--").
        EXPECT_EQ(rowStates(d), (QStringList{"a-", "--"}));
        // The slot itself, as a toggle would reach it with the page shown.
        d->pageStackWidget()->setCurrentIndex(1);
        d->paneAt(1)->checkBox()->setEnabled(true);
        d->paneAt(1)->checkBox()->click();
        EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("Unknown property group: Nowhere")});
        EXPECT_FALSE(d->paneAt(1)->checkBox()->isChecked());
        d->reject();
    });
}

TEST_F(DialogTest, SaveFailingWhenLeavingTable)
{
    struct Case {
        const char* name;
        std::function<void(Configuration*)> save;
        QString boxStart;
    };
    // A save that throws gives the Exception's default text. A save whose setName is refused
    // leaves host code 42 behind, shown also as hexadecimal 0000002a.
    const Case cases[] = {
        {"in-house exception", [](Configuration*) { throw vq::qel::exception::Exception(); },
         QStringLiteral("unspecified exception")},
        {"host code", [](Configuration* c) { c->setName(vq::qel::String("x")); },
         QStringLiteral("Error Code: 42 (0000002a): ")},
    };
    TestPage* page = addPage(QStringLiteral("Extra"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts->messages.clear();
        page->saves.clear();
        show(source(), [&](TarsivelImpl* d) {
            choose(d, 1);
            page->onSave = [&](Configuration* conf, bool) { c.save(conf); };
            // The refusal is armed after page 1 is chosen, so it hits only the save made when
            // leaving.
            model->state().injectOnce(QStringLiteral("setName"), 42);
            choose(d, 0);
            ASSERT_EQ(prompts->messages.size(), 1u);
            EXPECT_EQ(prompts->messages[0].title, QStringLiteral("Error"));
            EXPECT_TRUE(prompts->messages[0].text.startsWith(c.boxStart)) << prompts->messages[0].text.toStdString();
            EXPECT_EQ(d->pageStackWidget()->currentIndex(), 1);
            EXPECT_EQ(d->pageListWidget()->currentIndex().row(), 1);
            // A save that succeeds also clears the host's last error.
            model->state().clearInjections();
            page->onSave = [](Configuration* conf, bool) { conf->setName(vq::qel::String("y")); };
            choose(d, 0);
            // The failed save and its retry make two saves; the retry succeeds, so the switch to
            // page 0 goes through.
            EXPECT_EQ(page->saves.size(), 2u) << "the save is tried again";
            EXPECT_EQ(d->pageStackWidget()->currentIndex(), 0);
            // OK on a failing page keeps the dialog open and fires nothing.
            choose(d, 1);
            page->onSave = [&](Configuration* conf, bool) { c.save(conf); };
            model->state().injectOnce(QStringLiteral("setName"), 42);
            // OK first saves the shown page; when that save fails, the dialog stays visible.
            d->accept();
            EXPECT_TRUE(d->isVisible());
            model->state().clearInjections();
            page->onSave = [](Configuration* conf, bool) { conf->setName(vq::qel::String("y")); };
            d->accept();
            EXPECT_FALSE(d->isVisible());
        });
        model->state().clearInjections();
    }
}

TEST_F(DialogTest, DisabledRowLeavesTheShownPage)
{
    TestPage* page = addPage(QStringLiteral("Buffers"), {QStringLiteral("Buffering")});
    show(source(), [&](TarsivelImpl* d) {
        // The plain configuration has no Buffering, so the row is disabled; choosing it leaves
        // page 0 shown and never loads the page.
        EXPECT_EQ(rowStates(d), (QStringList{"a-", "--"}));
        choose(d, 1);
        EXPECT_EQ(d->pageStackWidget()->currentIndex(), 0);
        EXPECT_EQ(d->pageListWidget()->currentIndex().row(), 0);
        EXPECT_EQ(page->loads, 0);
        d->accept();
    });
}

TEST_F(DialogTest, ErrorsHoldTheListAndOkUntilRemoved)
{
    TestPage* page = addPage(QStringLiteral("Extra"));
    addPage(QStringLiteral("Other"));
    show(source(), [&](TarsivelImpl* d) {
        choose(d, 1);
        auto* m = d->pageListWidget()->pageModel();
        // postError returns an id; removing the message by that id frees the list and OK again.
        const int id = d->feedback()->postError(page, vq::qel::WString(u"broken"));
        EXPECT_FALSE(d->okPushButton()->isEnabled());
        // While the error stands, every row except the erring page's own loses all its item flags,
        // so the list cannot leave that page.
        EXPECT_EQ(m->flags(m->index(0, 0)), Qt::NoItemFlags);
        EXPECT_EQ(m->flags(m->index(2, 0)), Qt::NoItemFlags);
        EXPECT_TRUE(m->flags(m->index(1, 0)).testFlag(Qt::ItemIsEnabled));
        choose(d, 2);
        EXPECT_EQ(d->pageStackWidget()->currentIndex(), 1);
        d->feedback()->removeMessage(page, id);
        EXPECT_TRUE(d->okPushButton()->isEnabled());
        EXPECT_EQ(rowStates(d), (QStringList{"a-", "a-", "a-"}));
        choose(d, 2);
        EXPECT_EQ(d->pageStackWidget()->currentIndex(), 2);
        d->accept();
    });
}

// Counts only DataTypeChanged events and keeps the configuration the last one carried. The cast
// gives null for an event of that type that is not a DataTypeChangedEvent.
struct TypeListener : EventListener {
    void onEvent(Event* event) override
    {
        if (event->type() != Event::DataTypeChanged)
            return;
        ++dataTypeEvents;
        auto* changed = dynamic_cast<vq::variable::dialog::DataTypeChangedEvent*>(event);
        carried = changed ? changed->configuration() : nullptr;
    }
    int dataTypeEvents = 0;
    const Configuration* carried = nullptr;
};

TEST_F(DialogTest, TypeChangesIgnoredWhileSwitchingOrPreparing)
{
    TestPage* page = addPage(QStringLiteral("Logs"), {QStringLiteral("Logging")});
    TypeListener listener;
    Configuration* logged = source("logged");
    // The first run only builds the pages.
    show(source(), [&](TarsivelImpl* d) { d->eventManager()->addListener(&listener); });
    auto* general = dynamic_cast<BuiltinGeneralPage*>(dialog()->generalPagePointer());
    ASSERT_NE(general, nullptr);
    // The General page emits a data-type change while the second run queries the page's features.
    // That happens during preparation, so no event may follow.
    page->onFeaturesQueried = [&] { emit general->dataTypeChanged(logged); };
    show(source(), [&](TarsivelImpl* d) {
        page->onFeaturesQueried = nullptr;
        EXPECT_EQ(listener.dataTypeEvents, 0) << "ignored while the run is prepared";
        page->onLoad = [&] { emit general->dataTypeChanged(logged); };
        choose(d, 1);
        EXPECT_EQ(listener.dataTypeEvents, 0) << "ignored while switching";
        page->onLoad = nullptr;
        choose(d, 0);
        EXPECT_EQ(rowStates(d), (QStringList{"a-", "-t"}));
        // A variable-type change recomputes the rows ("-t" to "at", since logged has Logging) but
        // fires no event.
        emit general->variableTypeChanged(logged);
        EXPECT_EQ(rowStates(d), (QStringList{"a-", "at"}));
        EXPECT_EQ(listener.dataTypeEvents, 0) << "no event for a variable-type change";
        Configuration* changed = source();
        // A data-type change recomputes the rows back to "-t" and fires one event carrying the
        // emitted configuration.
        emit general->dataTypeChanged(changed);
        EXPECT_EQ(rowStates(d), (QStringList{"a-", "-t"}));
        EXPECT_EQ(listener.dataTypeEvents, 1);
        EXPECT_EQ(listener.carried, changed);
        d->eventManager()->removeListener(&listener);
        d->accept();
    });
}

// Appends its tag and the event type as one digit to the shared log, then calls action, if set,
// with that type.
struct EndingLog : EventListener {
    void onEvent(Event* event) override
    {
        *log += tag;
        *log += char('0' + event->type());
        if (action)
            action(event->type());
    }
    std::string* log = nullptr;
    char tag = '?';
    std::function<void(int)> action;
};

TEST_F(DialogTest, NoEventAfterTheEndingWhicheverLoopEndedTheRun)
{
    struct Case {
        const char* name;
        // heard is the expected log: each listener's tag followed by the type of each event it
        // heard, in order.
        bool teardownInBox; // else a listener of the change asks for it
        std::string heard;
    };
    const Case cases[] = {
        {"teardown inside an error box, the change comes after it", true, "a2b2"},
        {"teardown by the first listener of the change", false, "a0a2b2"},
    };
    TestPage* page = addPage(QStringLiteral("Logs"), {QStringLiteral("Logging")});
    // helpResult makes the page's Help answer with a message box; the first case ends the run from
    // inside that box.
    page->helpResult = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        // Both listeners write to the same local log, so the order of what each heard can be
        // checked.
        EndingLog listeners[2];
        Configuration* changed = source("logged");
        model->state().clearLog();
        EXPECT_FALSE(show(source(), [&](TarsivelImpl* d) {
            for (int i = 0; i < 2; ++i) {
                listeners[i].log = &log;
                listeners[i].tag = char('a' + i);
                d->eventManager()->addListener(&listeners[i]);
            }
            auto* general = dynamic_cast<BuiltinGeneralPage*>(d->generalPagePointer());
            ASSERT_NE(general, nullptr);
            choose(d, 1);
            const QStringList rows = rowStates(d);
            if (c.teardownInBox) {
                // DestroyTarsivel runs inside the help box, so the dialog is already hidden by the
                // time the change is emitted after it.
                prompts->onMessage = [] { DestroyTarsivel(); };
                d->helpPushButton()->click();
                prompts->onMessage = nullptr;
                ASSERT_FALSE(d->isVisible());
            } else {
                // In the second case listener a ends the run while the change is being delivered
                // to it; the expected log shows that b never hears the change.
                listeners[0].action = [](int type) {
                    if (type == Event::DataTypeChanged)
                        DestroyTarsivel();
                };
            }
            emit general->dataTypeChanged(changed);
            if (c.teardownInBox) {
                // A change that arrives after the ending recomputes nothing.
                EXPECT_EQ(rowStates(d), rows) << "nothing recomputed after the ending";
            }
            for (EndingLog& listener : listeners)
                d->eventManager()->removeListener(&listener);
        }));
        EXPECT_EQ(log, c.heard);
        // Either way the run returns false, g_application is null afterwards, and nothing is
        // committed.
        EXPECT_EQ(vq::variable::dialog::g_application, nullptr);
        EXPECT_EQ(model->state().count(QStringLiteral("commit")), 0);
    }
}

} // namespace
} // namespace dialog_test
