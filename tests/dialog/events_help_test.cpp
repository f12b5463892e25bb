// The event manager, events around OK and Cancel, and help.
#include "DialogTestSupport.h"

#include "objects/HostModel.h"
#include "variable/dialog/Event.h"
#include "variable/dialog/EventListener.h"
#include "variable/dialog/EventManager.h"
#include "variable/dialog/EventManagerImpl.h"
#include "variable/dialog/PageContainer.h"
#include "vq/qel/exception/Exception.h"
#include "win/module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <stdexcept>
#include <string>
#include <utility>

namespace dialog_test {
namespace {

using vq::variable::dialog::DialogOKEvent;
using vq::variable::dialog::Event;
using vq::variable::dialog::EventListener;
using vq::variable::dialog::EventManagerImpl;

// Appends its tag and the event's type digit to the shared log, then runs the optional action. For
// example, tag 'b' on a type-2 event appends "b2". `log` must be set before any firing, since it
// is dereferenced unchecked.
struct Recorder : EventListener {
    std::string* log = nullptr;
    char tag = '?';
    std::function<void()> action;
    void onEvent(Event* event) override
    {
        *log += tag;
        *log += char('0' + event->type());
        if (action)
            action();
    }
};

// A type-2 event, so each listener it reaches logs its tag followed by '2'.
struct Fixed : Event {
    int type() const override { return 2; }
};

TEST(DialogEventManager, OrderDuplicatesAndChangesDuringFiring)
{
    std::string log;
    Recorder listeners[3];
    for (int i = 0; i < 3; ++i) {
        listeners[i].log = &log;
        listeners[i].tag = char('a' + i);
    }
    EventManagerImpl manager;
    Fixed event;
    // With no listeners registered, firing logs nothing.
    manager.fireEvent(&event);
    EXPECT_EQ(log, "");
    // Registered backwards: told in ascending pointer order all the same.
    manager.addListener(&listeners[2]);
    manager.addListener(&listeners[0]);
    manager.addListener(&listeners[1]);
    // The duplicate add of b collapses into one entry. b is heard once, and after one removal the
    // count is 2.
    manager.addListener(&listeners[1]);
    manager.fireEvent(&event);
    EXPECT_EQ(log, "a2b2c2");
    manager.removeListener(&listeners[1]);
    Recorder never;
    // Removing a listener that was never added is ignored, so the count stays at 2.
    manager.removeListener(&never);
    EXPECT_EQ(manager.listenerCount(), 2u);
    // The first listener removes itself and the last one during the firing.
    log.clear();
    // a removes c before c's turn, so c is skipped and only "a2" is logged. Both removals leave
    // the manager empty.
    listeners[0].action = [&] {
        manager.removeListener(&listeners[0]);
        manager.removeListener(&listeners[2]);
    };
    manager.fireEvent(&event);
    EXPECT_EQ(log, "a2");
    EXPECT_EQ(manager.listenerCount(), 0u);
}

// Two passes in one test. In the first, listeners added or re-added while a walk runs are not told
// of that walk. In the second, a firing made from inside a listener starts its own full walk.
TEST(DialogEventManager, ListenerAddedDuringAWalkHearsOnlyTheNextEventAndNestedWalksTellEveryone)
{
    std::string log;
    Recorder listeners[4];
    for (int i = 0; i < 4; ++i) {
        listeners[i].log = &log;
        listeners[i].tag = char('a' + i);
    }
    EventManagerImpl manager;
    manager.addListener(&listeners[0]);
    manager.addListener(&listeners[2]);
    Fixed event;
    // The first listener adds one after itself and removes and adds back the
    // last: both are new to this walk, so neither hears it.
    listeners[0].action = [&] {
        manager.addListener(&listeners[1]);
        manager.removeListener(&listeners[2]);
        manager.addListener(&listeners[2]);
    };
    manager.fireEvent(&event);
    EXPECT_EQ(log, "a2");
    listeners[0].action = nullptr;
    log.clear();
    manager.fireEvent(&event);
    EXPECT_EQ(log, "a2b2c2");

    // A listener that adds one and fires again: the inner walk tells everyone
    // registered when it begins, the new one too; the outer walk goes on past
    // the firing listener and leaves out the one added during it.
    log.clear();
    // Type 0 makes the inner walk's entries end in '0', which sets them apart from the outer '2'
    // entries.
    struct Inner : Event {
        int type() const override { return 0; }
    } inner;
    bool once = true;
    listeners[1].action = [&] {
        // std::exchange returns the old flag and clears it. Only b's first call adds d and fires
        // the inner event. Later firings, such as the one at 128, only log.
        if (!std::exchange(once, false))
            return;
        manager.addListener(&listeners[3]);
        manager.fireEvent(&inner);
    };
    manager.fireEvent(&event);
    // Trace: the outer walk logs a2, then b2. b's action adds d and fires the inner event, which
    // logs a0 b0 c0 d0. The outer walk then resumes with c2 and skips d, which was added during
    // it.
    EXPECT_EQ(log, "a2b2a0b0c0d0c2");
    log.clear();
    manager.fireEvent(&event);
    EXPECT_EQ(log, "a2b2c2d2");
}

TEST(DialogEventManager, AThrowingListenerKeepsNoOtherFromHearingAndMayStopTheWalk)
{
    std::string log;
    Recorder listeners[3];
    EventManagerImpl manager;
    for (int i = 0; i < 3; ++i) {
        listeners[i].log = &log;
        listeners[i].tag = char('a' + i);
        manager.addListener(&listeners[i]);
    }
    // Both a and b throw, of different types. The expectation at 146 names the first type, not
    // std::runtime_error.
    listeners[0].action = [] { throw vq::qel::exception::Exception(); };
    listeners[1].action = [] { throw std::runtime_error("second"); };
    Fixed event;
    // Everyone is told; the first failure is thrown once all have been.
    EXPECT_THROW(manager.fireEvent(&event), vq::qel::exception::Exception);
    EXPECT_EQ(log, "a2b2c2");
    log.clear();
    listeners[0].action = nullptr;
    bool stop = false;
    listeners[1].action = [&] { stop = true; };
    // The second argument is a stop predicate, consulted between listeners. It turns true once b's
    // action has run, so c is never told and the log ends at "a2b2".
    manager.fireEvent(&event, [&] { return stop; });
    EXPECT_EQ(log, "a2b2");
}

// Records the configuration a DialogOK event carries. It stores null if the cast fails, and
// ignores other event types. The throw comes after recording, so the test still sees the
// configuration when the listener fails.
struct OkReader : EventListener {
    void onEvent(Event* event) override
    {
        if (event->type() != Event::DialogOK)
            return;
        auto* ok = dynamic_cast<DialogOKEvent*>(event);
        seen = ok ? ok->configuration().get() : nullptr;
        if (throwOnOk)
            throw vq::qel::exception::Exception();
    }
    Configuration* seen = nullptr;
    bool throwOnOk = false;
};

TEST_F(DialogTest, OkEventCarriesTheSavedWorkingCopyAndAThrowingListenerStillCommitsIt)
{
    TestPage* page = addPage(QStringLiteral("Extra"));
    OkReader reader;
    // The page's save step renames the working copy. The name the OK event carries shows it was
    // saved before the event was fired.
    page->onSave = [](Configuration* conf, bool) { conf->setName(vq::qel::String("Renamed")); };
    Configuration* edited = source();
    EXPECT_TRUE(show(edited, [&](TarsivelImpl* d) {
        d->eventManager()->addListener(&reader);
        choose(d, 1);
        // Set only after choosing the page, so only the OK ending throws.
        reader.throwOnOk = true;
        d->accept();
        // Heard as OK, so the run is accepted: the failure is shown, not undone.
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("unspecified exception")});
        ASSERT_NE(reader.seen, nullptr);
        EXPECT_EQ(std::string(reader.seen->getName().c_str()), "Renamed");
        d->eventManager()->removeListener(&reader);
    }));
    // One commit, and the edited source now carries the new name: the listener's failure did not
    // undo the accepted run.
    EXPECT_EQ(model->state().count(QStringLiteral("commit")), 1);
    EXPECT_EQ(std::string(edited->getName().c_str()), "Renamed");
}

TEST_F(DialogTest, EveryListenerHearsOneEndingAndTheCommitFollowsIt)
{
    enum Press { Ok, Cancel };
    struct Case {
        const char* name;
        Press press;
        int thrower;      // listener that throws on the ending, or -1
        int pressAgain;   // what the first listener presses on hearing it: -1 nothing
        // The expected log. Its digits show type 1 is heard on OK and type 2 on Cancel, once per
        // listener.
        std::string heard;
        // Both show's result and whether exactly one commit is logged.
        bool accepted;
    };
    const Case cases[] = {
        {"OK, a listener throws", Ok, 1, -1, "a1b1c1", true},
        {"OK, the first listener throws", Ok, 0, -1, "a1b1c1", true},
        {"Cancel, a listener throws", Cancel, 0, -1, "a2b2c2", false},
        {"OK pressed again while OK is told", Ok, -1, Ok, "a1b1c1", true},
        {"Cancel pressed while OK is told", Ok, 2, Cancel, "a1b1c1", true},
        {"OK pressed while Cancel is told", Cancel, -1, Ok, "a2b2c2", false},
        {"Cancel pressed again while Cancel is told", Cancel, 1, Cancel, "a2b2c2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        Recorder listeners[3];
        // Prompts and the model's log are cleared, so each case counts only its own boxes and
        // commits.
        prompts->messages.clear();
        model->state().clearLog();
        const bool result = show(source(), [&](TarsivelImpl* d) {
            for (int i = 0; i < 3; ++i) {
                listeners[i].log = &log;
                listeners[i].tag = char('a' + i);
                d->eventManager()->addListener(&listeners[i]);
            }
            if (c.pressAgain != -1)
                listeners[0].action = [&] { c.pressAgain == Ok ? d->accept() : d->reject(); };
            if (c.thrower != -1) {
                // The current action is copied by value before it is replaced. Capturing the slot
                // itself would make the new action call itself. The copy lets a press set up at
                // 225 run before the throw.
                auto again = listeners[c.thrower].action;
                listeners[c.thrower].action = [again] {
                    if (again)
                        again();
                    throw vq::qel::exception::Exception();
                };
            }
            if (c.press == Ok)
                d->accept();
            else
                d->reject();
            EXPECT_FALSE(d->isVisible());
            // Pressed once more after the ending: nobody hears it.
            d->accept();
            d->reject();
            // Removed so the manager holds no pointer to these stack listeners once the iteration
            // ends.
            for (Recorder& listener : listeners)
                d->eventManager()->removeListener(&listener);
        });
        EXPECT_EQ(log, c.heard);
        EXPECT_EQ(result, c.accepted);
        EXPECT_EQ(model->state().count(QStringLiteral("commit")), c.accepted ? 1 : 0);
        EXPECT_EQ(prompts->texts(),
                  c.thrower == -1 ? QStringList{} : QStringList{QStringLiteral("unspecified exception")});
    }
}

TEST_F(DialogTest, HelpByKeyTable)
{
    struct Case {
        const char* name;
        Qt::Key key;
        bool inLineEdit;
        bool hasHelp;
        int helpResult; // -2: through the host helper
        // The number of new help requests the helper should see. The last case expects a failure
        // box with no request made.
        int requests;
        int boxes;
    };
    const Case cases[] = {
        {"F1 in a line edit", Qt::Key_F1, true, true, -2, 1, 0},
        {"Help key in a line edit", Qt::Key_Help, true, true, -2, 1, 0},
        {"F1 on the dialog", Qt::Key_F1, false, true, -2, 1, 0},
        {"another key", Qt::Key_A, true, true, -2, 0, 0},
        {"F1 on a page without help", Qt::Key_F1, true, false, 1, 0, 1},
    };
    TestPage* page = addPage(QStringLiteral("Extra"));
    show(source(), [&](TarsivelImpl* d) {
        choose(d, 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            prompts->messages.clear();
            page->helpAvailable = c.hasHelp;
            page->helpResult = c.helpResult;
            choose(d, 0);
            choose(d, 1);
            EXPECT_EQ(d->helpPushButton()->isEnabled(), c.hasHelp);
            // The helper's request list grows across cases, so only the difference from this count
            // belongs to the current case.
            const int before = helper->helpRequests().size();
            QWidget* target = c.inLineEdit ? static_cast<QWidget*>(page->edit) : static_cast<QWidget*>(d);
            QTest::keyRelease(target, c.key);
            // Lets any queued handling of the key release run before the counts are read.
            QCoreApplication::processEvents();
            EXPECT_EQ(helper->helpRequests().size() - before, c.requests);
            if (c.requests) {
                EXPECT_EQ(helper->helpRequests().back(),
                          qMakePair(QStringLiteral("topic.html"), QStringLiteral("pages.chm")));
            }
            if (c.boxes) {
                EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("Could not display help for page.")});
            } else {
                EXPECT_TRUE(prompts->messages.empty());
            }
        }
        d->accept();
    });
}

TEST_F(DialogTest, HelpButtonAndRuntimeHostFolder)
{
    TestPage* page = addPage(QStringLiteral("Extra"));
    helper->setRuntimeHost(true);
    show(source(), [&](TarsivelImpl* d) {
        choose(d, 1);
        d->helpPushButton()->click();
        ASSERT_EQ(helper->helpRequests().size(), 1);
        // No "help" folder beside the program: the file is looked for in its folder.
        const QString expected =
            QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pages.chm")));
        EXPECT_EQ(helper->helpRequests().back().second, expected);
        // A non-zero result from the helper shows the failure box.
        helper->setHelpResult(5);
        d->helpPushButton()->click();
        EXPECT_EQ(prompts->texts(), QStringList{QStringLiteral("Could not display help for page.")});
        d->accept();
    });
    (void)page;
}

TEST_F(DialogTest, RuntimeHostHelpFolderTable)
{
    struct Case {
        const char* name;
        QStringList folders; // made beside the host program
        bool helpIsAFile;
        QString expected; // where the file is looked for, below the program's folder
        // Used as the host's sub-folder name unless a case gives its own. Separators of either
        // kind appear in the cases.
        QString subfolder = QStringLiteral("variable"); // as the host names it
    };
    // The cases show the help folder and sub-folder are matched regardless of letter case. When
    // only part of a nested sub-folder exists, the lookup falls back to "help" alone. With no help
    // folder, or with a file named help, the program's own folder is used.
    const Case cases[] = {
        {"no help folder", {}, false, QString()},
        {"a file named help", {}, true, QString()},
        {"help folder without the host sub-folder", {QStringLiteral("help")}, false, QStringLiteral("help")},
        {"help folder with the host sub-folder", {QStringLiteral("help/variable")}, false,
         QStringLiteral("help/variable")},
        {"other letter case", {QStringLiteral("Help/Variable")}, false, QStringLiteral("Help/Variable")},
        {"nested host sub-folder", {QStringLiteral("HELP/Dialogs/Variable")}, false,
         QStringLiteral("HELP/Dialogs/Variable"), QStringLiteral("dialogs\\variable")},
        {"nested host sub-folder partly there", {QStringLiteral("help/dialogs")}, false, QStringLiteral("help"),
         QStringLiteral("dialogs/variable")},
    };
    // Its destructor resets the host executable path to empty when the test leaves, including
    // through a failed ASSERT.
    struct ProgramPath {
        ~ProgramPath() { win::setHostExecutablePath(std::string()); }
    } restore;
    addPage(QStringLiteral("Extra"));
    helper->setRuntimeHost(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, removed when the iteration ends.
        QTemporaryDir program;
        ASSERT_TRUE(program.isValid());
        for (const QString& folder : c.folders)
            ASSERT_TRUE(QDir(program.path()).mkpath(folder));
        if (c.helpIsAFile) {
            QFile file(program.filePath(QStringLiteral("help")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Only the folder of this executable path is used; the file itself is never created.
        win::setHostExecutablePath(program.filePath(QStringLiteral("zantrel")).toStdString());
        host->setHelpSubfolder(c.subfolder);
        DestroyTarsivel(); // the host names the sub-folder when the application is made
        show(source(), [&](TarsivelImpl* d) {
            choose(d, 1);
            d->helpPushButton()->click();
            d->accept();
        });
        ASSERT_FALSE(helper->helpRequests().isEmpty());
        // An empty `expected` means the program's folder itself.
        const QString folder = c.expected.isEmpty() ? program.path() : program.filePath(c.expected);
        EXPECT_EQ(helper->helpRequests().back().second,
                  QDir::toNativeSeparators(folder + QStringLiteral("/pages.chm")));
    }
}

} // namespace
} // namespace dialog_test
