// Runs of the dialog: outcomes, commit, validity, the feature check, reuse.
#include "DialogTestSupport.h"

#include "objects/HostModel.h"
#include "variable/FeatureRegistry.h"
#include "variable/dialog/Event.h"
#include "variable/dialog/EventListener.h"
#include "variable/dialog/EventManager.h"
#include "variable/dialog/FeatureErrorDialog.h"
#include "variable/dialog/MessagePane.h"
#include "variable/dialog/PageFeedback.h"
#include "variable/dialog/PageList.h"
#include "variable/dialog/PluginPagePane.h"
#include "vq/qel/exception/Exception.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <map>
#include <memory>

namespace dialog_test {
namespace {

using vq::variable::dialog::Event;
using vq::variable::dialog::EventListener;

// Counts every event it hears, keyed by event type; reading a type it never heard gives 0, so the
// checks below can expect 0 for the outcome that did not happen.
struct CountingListener : EventListener {
    void onEvent(Event* event) override { ++counts[event->type()]; }
    std::map<int, int> counts;
};

// The factory returns a plain QDialog, and the cast to TarsivelImpl must succeed before any of the
// dialog's own accessors can be used.
TEST(DialogFrame, BuildUiLaysOutTitleButtonsAndPageList)
{
    std::unique_ptr<QDialog> made(vq::variable::dialog::createDialog());
    auto* d = qobject_cast<TarsivelImpl*>(made.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Shared Variable Properties"));
    EXPECT_EQ(d->minimumSize(), QSize(700, 400));
    EXPECT_FALSE(d->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

    // Finding the box with findChild also confirms that the buttons live inside the dialog.
    auto* box = d->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->orientation(), Qt::Horizontal);
    struct Expected {
        QString text;
        QDialogButtonBox::ButtonRole role;
        bool isDefault;
    };
    const Expected expected[] = {
        {QStringLiteral("OK"), QDialogButtonBox::AcceptRole, true},
        {QStringLiteral("Cancel"), QDialogButtonBox::RejectRole, false},
        {QStringLiteral("Help"), QDialogButtonBox::HelpRole, false},
    };
    // The size check rules out a fourth button, since the loop below only looks up the three it
    // expects.
    ASSERT_EQ(box->buttons().size(), 3);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text.toStdString());
        QPushButton* button = nullptr;
        // Each button is matched by its text; a button that is not a QPushButton casts to null and
        // fails the ASSERT below.
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == e.text)
                button = qobject_cast<QPushButton*>(candidate);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(box->buttonRole(button), e.role);
        // Only OK is the default, and no button is auto-default, so giving focus to Cancel or Help
        // does not take Enter away from OK.
        EXPECT_EQ(button->isDefault(), e.isDefault);
        EXPECT_FALSE(button->autoDefault());
    }
    EXPECT_EQ(d->okPushButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(d->helpPushButton()->text(), QStringLiteral("Help"));

    vq::variable::dialog::PageList* list = d->pageListWidget();
    EXPECT_EQ(list->dragDropMode(), QAbstractItemView::NoDragDrop);
    EXPECT_FALSE(list->hasAutoScroll());
    EXPECT_EQ(list->viewMode(), QListView::ListMode);
    EXPECT_EQ(list->movement(), QListView::Static);
    EXPECT_EQ(list->maximumWidth(), 128);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // The vertical policy is compared with a fresh QListView's, so only the horizontal policy,
    // together with the 128 pixel cap, is changed by the dialog.
    EXPECT_EQ(list->sizePolicy().verticalPolicy(), QListView().sizePolicy().verticalPolicy());
    EXPECT_TRUE(d->isAncestorOf(list));
    EXPECT_TRUE(d->isAncestorOf(d->pageStackWidget()));
}

// Each case is one run: the configuration name passed to source(), the host read-only flag, OK or
// Escape, the run's expected result, and how many times the Extra page is saved.
TEST_F(DialogTest, RunOutcomes)
{
    struct Case {
        const char* name;
        const char* configuration;
        bool readOnly;
        bool accept;
        bool expected;
        int pageSaves;
    };
    const Case cases[] = {
        {"OK", "plain", false, true, true, 1},
        {"Cancel", "plain", false, false, false, 0},
        {"host read-only", "plain", true, true, true, 0},
        {"configuration read-only", "readOnly", false, true, true, 0},
    };
    // General is page 0, so Extra is page 1; the page and the listener serve every case, which is
    // why they are reset at the top of the loop.
    TestPage* page = addPage(QStringLiteral("Extra"));
    CountingListener listener;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.counts.clear();
        page->saves.clear();
        model->state().clearLog();
        // show() runs the lambda while the dialog is open and returns the run's result; the last
        // argument makes the host read-only.
        const bool result = show(source(c.configuration), [&](TarsivelImpl* d) {
            d->eventManager()->addListener(&listener);
            // Extra is made the shown page so that OK has a page to save; in the two read-only
            // cases it is still not saved.
            choose(d, 1);
            EXPECT_EQ(d->pageStackWidget()->currentIndex(), 1);
            // Real input is used rather than accept() or reject(), so the button and the Escape
            // key are what end the run.
            if (c.accept)
                QTest::mouseClick(d->okPushButton(), Qt::LeftButton);
            else
                QTest::keyClick(d, Qt::Key_Escape);
        }, c.readOnly);
        // duringRan being true shows the run got as far as calling the lambda.
        EXPECT_TRUE(duringRan);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(int(page->saves.size()), c.pageSaves);
        EXPECT_EQ(listener.counts[Event::DialogOK], c.accept ? 1 : 0);
        EXPECT_EQ(listener.counts[Event::DialogCancelled], c.accept ? 0 : 1);
        // Both read-only cases still commit once, because their run's result is true.
        EXPECT_EQ(model->state().count(QStringLiteral("commit")), c.expected ? 1 : 0);
        // Whatever the outcome, the working copy is gone once show() returns.
        EXPECT_EQ(dialog()->currentWorkingCopy(), nullptr);
    }
    // The dialog outlives this local listener, so the listener is taken off the event manager
    // before it goes out of scope.
    dialog()->eventManager()->removeListener(&listener);
}

TEST_F(DialogTest, ReadOnlyConfigurationDisablesOnlyPagesThatAskForIt)
{
    TestPage* guarded = addPage(QStringLiteral("Guarded"));
    TestPage* open = addPage(QStringLiteral("Open"));
    open->readOnlyEnabled = true;
    // Guarded stays off with both its pane and its page disabled, while Open keeps working because
    // it set readOnlyEnabled; General at index 0 is never disabled.
    show(source("readOnly"), [&](TarsivelImpl* d) {
        EXPECT_TRUE(d->paneAt(0)->isEnabled());
        choose(d, 1);
        EXPECT_FALSE(d->paneAt(1)->isEnabled());
        EXPECT_FALSE(d->paneAt(1)->isPageEnabled());
        choose(d, 2);
        EXPECT_TRUE(d->paneAt(2)->isEnabled());
        d->accept();
    });
    // Only Open, the page shown when accept() is called, is saved, and it is saved as enabled.
    EXPECT_TRUE(guarded->saves.empty());
    EXPECT_EQ(open->saves, std::vector<bool>{true});
}

TEST_F(DialogTest, RefusedCommitIsNoSuccess)
{
    // The host refuses the commit to the source once with code 42, so a run that was accepted
    // still returns false and shows the host's message in an Error box.
    model->state().injectOnce(QStringLiteral("commit"), 42, QString(), tsvhost::Target::Source);
    EXPECT_FALSE(show(source(), [](TarsivelImpl* d) { d->accept(); }));
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_EQ(prompts->messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(prompts->messages[0].text, QStringLiteral("Zantrel error code 42: The host refused the change."));
}

TEST_F(DialogTest, InvalidConfigurationTable)
{
    struct Case {
        const char* name;
        const char* configuration;
        bool refuseCopy;
    };
    // Both ways of failing, a configuration without an attribute group and a host that gives no
    // working copy, end the same way: the lambda never runs, one "Invalid variable configuration."
    // box appears, and no working copy is left.
    const Case cases[] = {
        {"no attribute group", "noGroup", false},
        {"no working copy from the host", "plain", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts->messages.clear();
        // The injection is used up by this case's run and does not carry over into a later one.
        if (c.refuseCopy)
            model->state().injectOnce(QStringLiteral("createWorkingCopy"), 42);
        EXPECT_FALSE(show(source(c.configuration), [](TarsivelImpl* d) { d->accept(); }));
        EXPECT_FALSE(duringRan);
        EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("Invalid variable configuration.")});
        EXPECT_EQ(dialog()->currentWorkingCopy(), nullptr);
    }
}

TEST_F(DialogTest, InHouseExceptionDuringRunReportsFailureNotAcceptance)
{
    // A first run that works shows that the page and its Logging feature are fine before the page
    // is made to throw.
    TestPage* page = addPage(QStringLiteral("Extra"), {QStringLiteral("Logging")});
    EXPECT_TRUE(show(source(), [](TarsivelImpl* d) { d->accept(); }));
    page->featuresThrow = true;
    // The log is cleared so that the commit count covers only the failing run.
    model->state().clearLog();
    // The page's feature query throws while the run is being prepared, so show() reports failure,
    // the lambda never runs, and nothing is committed.
    EXPECT_FALSE(show(source(), [](TarsivelImpl* d) { d->accept(); }));
    EXPECT_FALSE(duringRan);
    EXPECT_EQ(model->state().count(QStringLiteral("commit")), 0);
    EXPECT_EQ(dialog()->currentWorkingCopy(), nullptr);
    page->featuresThrow = false;
    // A third run succeeds once the throw is turned off, so the failed run left the dialog usable.
    EXPECT_TRUE(show(source(), [](TarsivelImpl* d) { d->accept(); }));
}

TEST_F(DialogTest, ExceptionInsideASlotIsShownAndTheRunGoesOn)
{
    TestPage* page = addPage(QStringLiteral("Extra"));
    // Loading the page throws when it is chosen; the exception is shown in a box with the
    // Exception's default text, and the dialog stays open.
    page->onLoad = [] { throw vq::qel::exception::Exception(); };
    bool stillOpen = false;
    EXPECT_TRUE(show(source(), [&](TarsivelImpl* d) {
        choose(d, 1);
        stillOpen = d->isVisible();
        d->accept();
    }));
    // stillOpen is read inside the run, right after the failing switch, and before accept() closes
    // the dialog.
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("unspecified exception")});
}

// The factory signature takes no arguments, so the page it should return is handed over through
// this global; the dialog ends up owning what it returns.
TestPage* nextGeneralPage = nullptr;
vq::variable::dialog::QtPage* makeTestGeneralPage()
{
    return nextGeneralPage;
}

TEST_F(DialogTest, FailedFirstPopulateLeavesNoHalfBuiltStack)
{
    addPage(QStringLiteral("Extra"));
    // The replacement General page throws on attach, so the first populate fails at page 0.
    auto* broken = new TestPage(QStringLiteral("General"));
    broken->attachThrows = true;
    bool deleted = false;
    // deleted is expected to turn true once the failed page has been destroyed together with its
    // pane.
    broken->deleted = &deleted;
    nextGeneralPage = broken;
    TarsivelImpl::setGeneralPageFactory(&makeTestGeneralPage);
    EXPECT_FALSE(show(source(), [](TarsivelImpl* d) { d->accept(); }));
    // The built-in factory is restored right after the failing run, so the second run below and
    // later tests build the real General page.
    TarsivelImpl::setGeneralPageFactory(&makeBuiltinGeneralPage);
    EXPECT_TRUE(deleted) << "the failed page 0 went with its pane";
    // After a failed populate, the stack and the page list are both empty rather than half filled.
    EXPECT_EQ(dialog()->pageStackWidget()->count(), 0);
    EXPECT_EQ(dialog()->pageListWidget()->model()->rowCount(), 0);
    EXPECT_TRUE(show(source(), [](TarsivelImpl* d) {
        // Two panes, the built-in General page and Extra, show that populating works again after
        // the failure.
        EXPECT_EQ(d->pageStackWidget()->count(), 2);
        EXPECT_NE(dynamic_cast<BuiltinGeneralPage*>(d->generalPagePointer()), nullptr);
        d->accept();
    }));
}

TEST_F(DialogTest, OkBeforeTheRunIsShownIsNotHeard)
{
    auto* general = new TestPage(QStringLiteral("General"));
    nextGeneralPage = general;
    TarsivelImpl::setGeneralPageFactory(&makeTestGeneralPage);
    CountingListener listener;
    // The first run builds the panes with the test General page. onLoad is set only afterwards, so
    // it fires while the second run loads page 0, before that run is shown.
    show(source(), [&](TarsivelImpl* d) { d->eventManager()->addListener(&listener); });
    listener.counts.clear();
    general->onLoad = [this] { dialog()->accept(); };
    EXPECT_FALSE(show(source(), [&](TarsivelImpl* d) {
        // The hook is cleared first so no later load calls accept(); the empty counts show that
        // the early accept() fired no event.
        general->onLoad = nullptr;
        EXPECT_TRUE(listener.counts.empty());
        d->reject();
        d->eventManager()->removeListener(&listener);
    }));
    // The early accept() was ignored, so the run ends on reject() with only a DialogCancelled
    // event and no commit.
    EXPECT_EQ(listener.counts, (std::map<int, int>{{Event::DialogCancelled, 1}}));
    EXPECT_EQ(model->state().count(QStringLiteral("commit")), 0);
}

TEST_F(DialogTest, SecondRunReusesPanesAndEnablesOk)
{
    TestPage* page = addPage(QStringLiteral("Extra"));
    show(source(), [&](TarsivelImpl* d) {
        choose(d, 1);
        // An error on the shown page disables OK for this run.
        d->feedback()->postError(page, vq::qel::WString(u"broken"));
        EXPECT_FALSE(d->okPushButton()->isEnabled());
        d->reject();
    });
    // The pane count after the first run is kept, so the second run can be checked for reusing
    // panes rather than adding to them.
    const int panes = dialog()->pageStackWidget()->count();
    EXPECT_EQ(panes, 2);
    EXPECT_TRUE(show(source(), [&](TarsivelImpl* d) {
        EXPECT_EQ(d->pageStackWidget()->count(), panes);
        // The second run starts again on page 0 with OK enabled, and with the first run's error
        // gone from the page's strip.
        EXPECT_EQ(d->pageStackWidget()->currentIndex(), 0);
        EXPECT_TRUE(d->okPushButton()->isEnabled());
        choose(d, 1);
        EXPECT_EQ(d->paneAt(1)->messages()->messageCount(), 0);
        d->accept();
    }));
    // The page loads once per run, each time it is chosen, so two runs give 2.
    EXPECT_EQ(page->loads, 2);
}

TEST_F(DialogTest, FeatureErrorDialogShowsItsItemsWhole)
{
    vq::variable::dialog::FeatureErrorDialog errors;
    const QString message = QStringLiteral("Unsupported data type: FXP <+/-,16,8>.");
    // The same long message is listed under two features, so the list has to fit two wide rows.
    errors.addFeatureErrors(model->registry()->feature(QStringLiteral("Scaling")), {message});
    errors.addFeatureErrors(model->registry()->feature(QStringLiteral("Alarming")), {message});
    errors.show();
    // processEvents lets the shown dialog finish its layout before the scroll bars and the item
    // rectangles are measured.
    QCoreApplication::processEvents();
    QListWidget* list = errors.errors();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    for (int i = 0; i < list->count(); ++i) {
        SCOPED_TRACE(i);
        const QRect item = list->visualItemRect(list->item(i));
        EXPECT_TRUE(list->viewport()->rect().contains(item)) << item.width() << " in " << list->viewport()->width();
        // Each item is at least as wide as its text's advance in the list's font, so no row is cut
        // short.
        EXPECT_GE(item.width(), list->fontMetrics().horizontalAdvance(list->item(i)->text()));
    }
}

// For each case, prompts stands in for the feature-error dialog. answer is what it returns (1 goes
// on and removes the features, 0 cancels), items are the "Feature: message" lines it receives, and
// removed lists the features gone from the configuration afterwards.
TEST_F(DialogTest, FeatureCheckTable)
{
    struct Case {
        const char* name;
        const char* configuration;
        int answer;          // the feature-error dialog's answer
        bool failRemoval;
        QStringList items;   // what the feature-error dialog lists
        bool opens;
        QStringList removed;
    };
    const Case cases[] = {
        {"all supported", "plain", 1, false, {}, true, {}},
        {"one unsupported, removed", "text", 1, false,
         {QStringLiteral("Alarming: Unsupported data type: String.")}, true, {QStringLiteral("Alarming")}},
        {"second validator kind asked first", "fixed", 1, false,
         {QStringLiteral("Scaling: Unsupported data type: FXP <+/-,16,8>.")}, true, {QStringLiteral("Scaling")}},
        {"cancelled", "text", 0, false, {QStringLiteral("Alarming: Unsupported data type: String.")}, false, {}},
        {"host error after the removal", "text", 1, true,
         {QStringLiteral("Alarming: Unsupported data type: String.")}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts->messages.clear();
        prompts->dialogItems.clear();
        prompts->dialogs = 0;
        // Each case resets the prompt counters and sets the answer, because prompts is shared
        // across the loop.
        prompts->dialogAnswer = c.answer;
        if (c.failRemoval)
            model->state().injectOnce(QStringLiteral("removeFeature"), 42);
        // sourceImpl gives the concrete configuration, so it can still be asked about its features
        // after the run.
        tsvhost::ConfigurationImpl* configuration = sourceImpl(c.configuration);
        const bool result = show(configuration, [](TarsivelImpl* d) { d->accept(); });
        EXPECT_EQ(result, c.opens);
        EXPECT_EQ(duringRan, c.opens);
        // The feature-error dialog appears at most once, and only when something is unsupported.
        EXPECT_EQ(prompts->dialogs, c.items.isEmpty() ? 0 : 1);
        EXPECT_EQ(prompts->dialogItems, c.items);
        for (const QString& name : c.removed)
            EXPECT_FALSE(configuration->hasFeature(name)) << name.toStdString();
        // A refused removal means the run gives up with the fixed message, and every other case
        // shows no message box.
        if (c.failRemoval)
            EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral(
                                            "Removing features did not result in a valid configuration; giving up.")});
        else
            EXPECT_TRUE(prompts->messages.empty());
    }
    // Across all the cases, Scaling's second validator was consulted and its first never was.
    auto* scaling = model->registry()->feature(QStringLiteral("Scaling"));
    EXPECT_GT(scaling->validator2()->calls(), 0);
    EXPECT_EQ(scaling->validator1()->calls(), 0);
}

} // namespace
} // namespace dialog_test
