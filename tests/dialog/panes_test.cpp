// Page panes, the message strip and page feedback.
#include "DialogTestSupport.h"

#include "variable/dialog/MessagePane.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageFeedback.h"
#include "variable/dialog/PluginPagePane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QSignalSpy>

namespace dialog_test {
namespace {

using vq::variable::dialog::MessagePane;
using vq::variable::dialog::PluginPagePane;

// Going by the table, the box is checked exactly when the page is active and enabled exactly when
// it can be toggled, and it hides only for a page that is active but cannot be toggled. The
// container follows active, and the pane is disabled only when read-only on a page without
// readOnlyEnabled. None of the setState calls emits pageStateChanged.
TEST(DialogPane, SetStateTableNeverEmits)
{
    struct Case {
        bool canToggle, active, readOnly, pageReadOnlyEnabled;
        bool checked, boxEnabled, boxVisible, containerEnabled, paneEnabled;
    };
    const Case cases[] = {
        {false, false, false, false, false, false, true, false, true},
        {false, true, false, false, true, false, false, true, true},
        {true, false, false, false, false, true, true, false, true},
        {true, true, false, false, true, true, true, true, true},
        {true, true, true, false, true, true, true, true, false},
        {true, true, true, true, true, true, true, true, true},
    };
    RefPointer<Page> page(new TestPage(QStringLiteral("Alarms")));
    PluginPagePane pane(nullptr, page.get());
    QSignalSpy toggled(&pane, &vq::variable::dialog::PagePane::pageStateChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canToggle << c.active << c.readOnly << c.pageReadOnlyEnabled);
        static_cast<TestPage*>(page.get())->readOnlyEnabled = c.pageReadOnlyEnabled;
        // Starting from the opposite state forces every checked property to change, so a setState
        // that skipped a property would fail.
        pane.setState(!c.canToggle, !c.active, false); // start from the opposite
        pane.setState(c.canToggle, c.active, c.readOnly);
        EXPECT_EQ(pane.checkBox()->isChecked(), c.checked);
        EXPECT_EQ(pane.checkBox()->isEnabledTo(&pane), c.boxEnabled);
        EXPECT_EQ(!pane.checkBox()->isHidden(), c.boxVisible);
        EXPECT_EQ(pane.container()->isEnabledTo(&pane), c.containerEnabled);
        EXPECT_EQ(pane.isEnabled(), c.paneEnabled);
        // The page counts as enabled only when its box is checked and the pane itself is enabled.
        EXPECT_EQ(pane.isPageEnabled(), c.checked && c.paneEnabled);
    }
    // The signals must also not be left blocked, or a later user click would go unheard.
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_FALSE(pane.checkBox()->signalsBlocked());
}

// The pane takes one reference on the page for its lifetime and releases it when destroyed; the
// box is named from the page's title.
TEST(DialogPane, HoldsOneReferenceAndNamesTheBox)
{
    RefPointer<Page> page(new TestPage(QStringLiteral("Alarms")));
    auto* test = static_cast<TestPage*>(page.get());
    EXPECT_EQ(test->references(), 1);
    {
        PluginPagePane pane(nullptr, page.get());
        EXPECT_EQ(test->references(), 2);
        EXPECT_EQ(pane.container()->page(), page.get());
        EXPECT_EQ(pane.checkBox()->text(), QStringLiteral("Enable Alarms"));
    }
    EXPECT_EQ(test->references(), 1);
}

TEST(DialogPane, UserToggleEnablesContainerAndSignals)
{
    RefPointer<Page> page(new TestPage(QStringLiteral("Alarms")));
    PluginPagePane pane(nullptr, page.get());
    // The page can be toggled but is off, so the click turns it on, giving one signal carrying
    // true.
    pane.setState(true, false, false);
    QSignalSpy toggled(&pane, &vq::variable::dialog::PagePane::pageStateChanged);
    pane.checkBox()->click();
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(pane.container()->isEnabledTo(&pane));
}

// Each step: an action on the strip, then what it shows and signals.
TEST(DialogMessagePane, StateMachineTable)
{
    // The text is everything after the second colon, so "add:1:" adds an empty message; signals_
    // holds the stateChanged arguments that step alone emitted.
    struct Step {
        const char* action; // "add:<kind>:<text>", "remove:<id>", "close"
        int id;             // id returned by add (or -1)
        bool visible;
        QString shown;
        bool closeButton;
        QList<bool> signals_;
    };
    // By the table, adding a kind 0 message shows it over any kind 1, and removing the last kind 0
    // one signals false. Two closes empty the strip and hide it. Removing an unknown id (-2 or 7)
    // changes nothing, and remove:-1 empties the strip once, signalling false, then does nothing.
    const Step steps[] = {
        {"add:0:bad name", 0, true, "bad name", false, {true}},
        {"add:1:careful", 1, true, "bad name", false, {}},
        {"remove:0", -1, true, "careful", true, {false}},
        {"add:2:note", 2, true, "note", true, {}}, // the error's blank stays under the warning
        {"close", -1, true, "careful", true, {}},
        {"close", -1, false, "careful", true, {}},
        {"add:0:again", 0, true, "again", false, {true}},
        {"remove:-2", -1, true, "again", false, {}},
        {"remove:7", -1, true, "again", false, {}},
        {"remove:-1", -1, false, "again", false, {false}},
        {"remove:-1", -1, false, "again", false, {}},
        {"add:1:", 0, true, "", true, {}},
        {"add:0:real", 0, true, "real", false, {true}},
    };
    MessagePane pane;
    // Hidden at the start, so the visibility checked after each step comes only from the actions.
    pane.hide();
    QSignalSpy state(&pane, &MessagePane::stateChanged);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.action);
        // Cleared per step, so each step's expected signals are its own.
        state.clear();
        const QString action = QString::fromLatin1(s.action);
        if (action.startsWith(QLatin1String("add:"))) {
            const QStringList parts = action.split(QLatin1Char(':'));
            // Rejoining the parts after the kind keeps any colon inside the message text.
            EXPECT_EQ(pane.addMessage(parts.mid(2).join(QLatin1Char(':')), parts[1].toInt()), s.id);
        } else if (action.startsWith(QLatin1String("remove:"))) {
            pane.removeMessage(action.mid(7).toInt());
        } else {
            // Any other action is the strip's close button.
            pane.closeBtnClicked(false);
        }
        EXPECT_EQ(!pane.isHidden(), s.visible);
        // Text and close button are checked only while the strip shows.
        if (s.visible) {
            EXPECT_EQ(pane.shownText(), s.shown);
            EXPECT_EQ(pane.closeButtonShown(), s.closeButton);
        }
        QList<bool> sent;
        for (const auto& args : state)
            sent << args.at(0).toBool();
        EXPECT_EQ(sent, s.signals_);
    }
}

// With page c.shown on screen, c.poster posts a note; a non-negative id means it was accepted into
// pane c.strip. In these cases the general page posts only while it is shown, and a page other
// than the shown one is refused.
TEST_F(DialogTest, WhoMayPostTable)
{
    TestPage* first = addPage(QStringLiteral("First"));
    TestPage* second = addPage(QStringLiteral("Second"));
    show(source(), [&](TarsivelImpl* d) {
        auto* feedback = d->feedback();
        Page* general = d->paneAt(0)->container()->page();
        struct Case {
            int shown;
            Page* poster;
            bool accepted;
            int strip;
        };
        const Case cases[] = {
            {0, general, true, 0},
            {0, first, true, 0},
            {1, first, true, 1},
            {1, second, false, 1},
            {1, general, false, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "shown " << c.shown);
            choose(d, c.shown);
            ASSERT_EQ(d->pageStackWidget()->currentIndex(), c.shown);
            const int before = d->paneAt(c.strip)->messages()->messageCount();
            const int id = feedback->postInfo(c.poster, vq::qel::WString(u"note"));
            EXPECT_EQ(id >= 0, c.accepted);
            EXPECT_EQ(d->paneAt(c.strip)->messages()->messageCount(), before + (c.accepted ? 1 : 0));
            // Removing with a refused, negative id leaves the count unchanged as well.
            feedback->removeMessage(c.poster, id);
            EXPECT_EQ(d->paneAt(c.strip)->messages()->messageCount(), before);
        }
        // Host codes: the helper's text, freed; none for an unknown code.
        choose(d, 1);
        // Code 42 is turned into the helper's text and posted as warning id 0; code 4711 has no
        // text and yields -1; the same code posted as an error gets id 1.
        EXPECT_EQ(feedback->postWarningCode(first, 42), 0);
        EXPECT_EQ(d->paneAt(1)->messages()->shownText(), QStringLiteral("The host refused the change."));
        EXPECT_EQ(feedback->postErrorCode(first, 4711), -1);
        EXPECT_EQ(feedback->postErrorCode(first, 42), 1);
        EXPECT_TRUE(d->paneAt(1)->messages()->errorsPresent());
        // Id -1 clears the page's messages before the run is accepted.
        feedback->removeMessage(first, -1);
        d->accept();
    });
    (void)second;
}

} // namespace
} // namespace dialog_test

namespace dialog_test {
namespace {

namespace prompt = vq::variable::dialog::prompt;

// Every prompt kind goes to the installed handler, and setHandler returns the handler it replaces,
// so a test can restore what it found.
TEST(DialogPrompt, InstalledHandlerAnswersEveryKindOfPromptAndIsReplacedInTurn)
{
    QStringList asked;
    prompt::Handler handler;
    handler.message = [&](const prompt::MessageRequest& request) {
        asked << request.text;
        return QMessageBox::No;
    };
    handler.dialog = [&](QDialog& dialog, int defaultResult) {
        // QDialog::Accepted is 1, giving the recorded "Errors1".
        asked << dialog.windowTitle() + QString::number(defaultResult);
        return QDialog::Rejected;
    };
    handler.openFileName = [&](const prompt::FileRequest& request) {
        asked << request.caption;
        return QStringLiteral("/picked");
    };
    const prompt::Handler previous = prompt::setHandler(handler);
    EXPECT_FALSE(previous.message);

    prompt::MessageRequest question;
    question.text = QStringLiteral("Continue?");
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    EXPECT_EQ(prompt::message(question), QMessageBox::No);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Errors"));
    EXPECT_EQ(prompt::execDialog(dialog, QDialog::Accepted), QDialog::Rejected);
    // The handler answered without running the dialog, so it was never shown.
    EXPECT_FALSE(dialog.isVisible());
    prompt::FileRequest file;
    file.caption = QStringLiteral("Open");
    EXPECT_EQ(prompt::openFileName(file), QStringLiteral("/picked"));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Continue?"), QStringLiteral("Errors1"), QStringLiteral("Open")}));

    // Installing an empty handler brings back the real boxes and returns ours intact.
    const prompt::Handler mine = prompt::setHandler(prompt::Handler());
    EXPECT_TRUE(mine.message && mine.dialog && mine.openFileName);
}

// An explicit default button wins; otherwise the accepting one among Yes, Ok and Retry is chosen,
// and with no buttons the answer is NoButton.
TEST(DialogPrompt, DefaultAnswerIsTheDefaultButtonElseTheAcceptingOne)
{
    const struct {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton answer;
    } cases[] = {
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No},
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton, QMessageBox::Yes},
        {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton, QMessageBox::Ok},
        {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::NoButton, QMessageBox::Retry},
        {QMessageBox::NoButton, QMessageBox::NoButton, QMessageBox::NoButton},
    };
    for (const auto& c : cases) {
        prompt::MessageRequest request;
        request.buttons = c.buttons;
        request.defaultButton = c.defaultButton;
        EXPECT_EQ(prompt::defaultAnswer(request), c.answer) << int(c.buttons) << " " << int(c.defaultButton);
    }
}

// Without a handler the box is a real modal window: found and answered from
// outside, as an unattended host does.
TEST(DialogPrompt, WithoutAHandlerTheBoxIsShownWithItsDefaultButton)
{
    prompt::MessageRequest question;
    question.title = QStringLiteral("Error");
    question.text = QStringLiteral("Invalid data type. Would you like to select another data type?");
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::No;
    QString shownText;
    QTimer poll;
    // The timer fires inside the box's own loop; it records the text and clicks the default
    // button, rejecting when there is none.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            if (box->defaultButton())
                box->defaultButton()->click();
            else
                box->reject();
        }
    });
    poll.start(10);
    // No is the default button, so the click from the timer decides the answer.
    EXPECT_EQ(prompt::message(question), QMessageBox::No);
    EXPECT_EQ(shownText, question.text);
}

} // namespace
} // namespace dialog_test
