// The dialog's own nested loops, run for real: no prompt handler answers the
// boxes here, a watcher acts inside them as a user or a host would.
#include "DialogTestSupport.h"

#include "objects/HostHelper.h"
#include "variable/dialog/Event.h"
#include "variable/dialog/EventListener.h"
#include "variable/dialog/EventManager.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageList.h"
#include "variable/dialog/PageListModel.h"
#include "variable/dialog/PluginPagePane.h"
#include "variable/dialog/Prompt.h"
#include "vq/qel/exception/Exception.h"

#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <vector>

namespace dialog_test {
namespace {

using vq::variable::dialog::g_application;
namespace prompt = vq::variable::dialog::prompt;

// Watches for modal windows other than the dialog; calls `act` once inside
// the loop of each. A window still open well after `act` is closed and
// counted, so that a loop nobody ended fails the test instead of hanging it.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> onWindow)
        : act(std::move(onWindow))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }

    int seen = 0;
    int leftOpen = 0;

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || qobject_cast<TarsivelImpl*>(modal))
            return;
        if (modal != current) {
            current = modal;
            ++seen;
            polls = 0;
            if (act)
                act(modal);
            return;
        }
        if (++polls > 200) {
            ++leftOpen;
            modal->close();
        }
    }

    std::function<void(QWidget*)> act;
    QTimer timer;
    QPointer<QWidget> current;
    int polls = 0;
};

struct Recorder : vq::variable::dialog::EventListener {
    std::vector<int> types;
    void onEvent(vq::variable::dialog::Event* event) override { types.push_back(event->type()); }
};

// What a user can leave queued as a run ends: F1, a page picked, OK, a
// page's switch (the page shown is the test's page 1).
struct QueuedRequest {
    const char* name;
    std::function<void(TarsivelImpl*)> queue;
};

class NestedLoopTest : public DialogTest {
protected:
    static std::vector<QueuedRequest> queuedRequests()
    {
        return {
            {"help", [](TarsivelImpl* d) { QTest::keyRelease(d, Qt::Key_F1); }},
            {"F1 released, queued for the dialog",
             [](TarsivelImpl* d) {
                 QCoreApplication::postEvent(d, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
             }},
            {"F1 released, queued for a page's line edit",
             [](TarsivelImpl* d) {
                 choose(d, 1);
                 QCoreApplication::postEvent(d->paneAt(1)->findChild<QLineEdit*>(),
                                             new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
             }},
            {"page switch",
             [](TarsivelImpl* d) { QMetaObject::invokeMethod(d, [d] { choose(d, 1); }, Qt::QueuedConnection); }},
            {"OK", [](TarsivelImpl* d) { QMetaObject::invokeMethod(d->okPushButton(), "click", Qt::QueuedConnection); }},
            {"page switched off",
             [](TarsivelImpl* d) {
                 choose(d, 1);
                 QMetaObject::invokeMethod(d->paneAt(1)->checkBox(), "click", Qt::QueuedConnection);
             }},
        };
    }

    void SetUp() override
    {
        DialogTest::SetUp();
        // The real boxes and dialogs, with their own loops.
        saved = prompt::setHandler(prompt::Handler());
    }
    void TearDown() override
    {
        prompt::setHandler(saved);
        DialogTest::TearDown();
    }
    prompt::Handler saved;
};

TEST_F(NestedLoopTest, HelpAskedForAsTheRunEndsIsNotShownAndTheTeardownIsClean)
{
    // F1 released and Cancel pressed in the same moment, the host's help
    // failing, the host tearing down as soon as the call returns.
    helper->setHelpResult(5);
    ModalWatcher watcher(nullptr);
    EXPECT_FALSE(show(source(), [&](TarsivelImpl* d) {
        QTest::keyRelease(d, Qt::Key_F1);
        d->reject();
    }));
    const int requests = helper->helpRequests().size();
    DestroyTarsivel();
    EXPECT_EQ(g_application, nullptr);
    EXPECT_EQ(watcher.seen, 0) << "no box after the ending";
    EXPECT_EQ(helper->helpRequests().size(), requests) << "help is not asked for after the ending";
}

TEST_F(NestedLoopTest, RequestsStillQueuedAtTheEndingDoNothing)
{
    helper->setHelpResult(5);
    TestPage* page = addPage(QStringLiteral("Logs"), {QStringLiteral("Logging")});
    for (const QueuedRequest& c : queuedRequests()) {
        SCOPED_TRACE(c.name);
        Recorder listener;
        ModalWatcher watcher(nullptr);
        const int requests = helper->helpRequests().size();
        page->saves.clear();
        EXPECT_FALSE(show(source(QStringLiteral("logged")), [&](TarsivelImpl* d) {
            d->eventManager()->addListener(&listener);
            c.queue(d);
            d->reject();
        }));
        QCoreApplication::processEvents();
        TarsivelImpl* d = dialog();
        ASSERT_NE(d, nullptr);
        d->eventManager()->removeListener(&listener);
        EXPECT_EQ(listener.types, std::vector<int>{vq::variable::dialog::Event::DialogCancelled});
        EXPECT_EQ(watcher.seen, 0);
        EXPECT_EQ(helper->helpRequests().size(), requests);
        EXPECT_TRUE(page->saves.empty());
        EXPECT_EQ(model->state().count(QStringLiteral("commit")), 0);
        EXPECT_FALSE(d->isVisible());
    }
}

TEST_F(NestedLoopTest, TeardownInsideEachKindOfLoopEndsItAndDeletesTheDialogOnlyAfterwards)
{
    struct Case {
        const char* name;
        const char* configuration;
        std::function<void(TarsivelImpl*, TestPage*)> open;
    };
    const Case cases[] = {
        {"help error box", "plain", [](TarsivelImpl* d, TestPage*) { d->helpPushButton()->click(); }},
        {"error box of a page that cannot be left", "plain",
         [](TarsivelImpl* d, TestPage* page) {
             choose(d, 1);
             page->onSave = [](Configuration*, bool) { throw vq::qel::exception::Exception(); };
             choose(d, 0);
         }},
        {"feature-check dialog", "text", nullptr},
    };
    helper->setHelpResult(5);
    TestPage* page = addPage(QStringLiteral("Extra"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->onSave = nullptr;
        Recorder listener;
        // The listener of the run before hears this run too.
        show(source(), [&](TarsivelImpl* d) { d->eventManager()->addListener(&listener); });
        listener.types.clear();

        QPointer<QWidget> box;
        bool dialogAliveInBox = false;
        ModalWatcher watcher([&](QWidget* window) {
            box = window;
            DestroyTarsivel();
            // Asked for, not done: the loop it came from still runs.
            dialogAliveInBox = dialog() != nullptr;
        });
        bool afterLoop = false;
        EXPECT_FALSE(show(source(QString::fromLatin1(c.configuration)), [&](TarsivelImpl* d) {
            if (c.open)
                c.open(d, page);
            afterLoop = true;
            EXPECT_EQ(dialog(), d) << "the dialog outlives the loop that ran inside it";
        }));
        EXPECT_EQ(watcher.seen, 1);
        EXPECT_EQ(watcher.leftOpen, 0) << "the teardown ends the loop";
        EXPECT_TRUE(dialogAliveInBox);
        EXPECT_EQ(afterLoop, c.open != nullptr);
        EXPECT_EQ(g_application, nullptr);
        EXPECT_TRUE(box.isNull());
        EXPECT_EQ(model->state().count(QStringLiteral("commit")), 0);
        const std::vector<int> cancelled{vq::variable::dialog::Event::DialogCancelled};
        EXPECT_EQ(listener.types, c.open ? cancelled : std::vector<int>{}) << "one ending, told once";
    }
}

TEST_F(NestedLoopTest, RequestsQueuedAsARunEndsDoNothingInTheNextRun)
{
    // The host shows the next variable's properties at once, without a loop
    // of its own in between.
    helper->setHelpResult(5);
    TestPage* page = addPage(QStringLiteral("Logs"), {QStringLiteral("Logging")});
    for (const QueuedRequest& c : queuedRequests()) {
        SCOPED_TRACE(c.name);
        ModalWatcher watcher(nullptr);
        EXPECT_FALSE(show(source(QStringLiteral("logged")), [&](TarsivelImpl* d) {
            c.queue(d);
            d->reject();
        }));
        const int requests = helper->helpRequests().size();
        page->saves.clear();
        Recorder listener;
        int shownInRun2 = -1;
        EXPECT_FALSE(show(source(QStringLiteral("logged")), [&](TarsivelImpl* d) {
            d->eventManager()->addListener(&listener);
            // Something new posted, so that this nested pass delivers what is
            // still queued while the run is live.
            QMetaObject::invokeMethod(d, [] {}, Qt::QueuedConnection);
            QCoreApplication::processEvents();
            shownInRun2 = d->pageStackWidget()->currentIndex();
        })) << "nothing accepts the second run";
        dialog()->eventManager()->removeListener(&listener);
        EXPECT_TRUE(duringRan);
        EXPECT_EQ(shownInRun2, 0);
        EXPECT_EQ(listener.types, std::vector<int>{vq::variable::dialog::Event::DialogCancelled});
        EXPECT_EQ(helper->helpRequests().size(), requests) << "help is not asked for in the second run";
        EXPECT_EQ(watcher.seen, 0) << "no box in the second run";
        EXPECT_TRUE(page->saves.empty());
        EXPECT_EQ(model->state().count(QStringLiteral("commit")), 0);
    }
}

// A plug-in page's own box over its container, counted.
int pageBoxes = 0;
void showPageBox(QWidget* container)
{
    ++pageBoxes;
    QMessageBox::warning(container, QStringLiteral("Range"), QStringLiteral("Out of range."));
}

// A plug-in page that checks a value after the event that changed it, as
// pages do: a zero timer, then its box. `afterBox` runs in the page's code
// once the box has returned.
void checkLater(TestPage* page, std::function<void()> afterBox)
{
    page->onAttach = [page, afterBox](PageContainer* container) {
        QObject::connect(page->edit, &QLineEdit::textChanged, container, [container, afterBox] {
            QTimer::singleShot(0, container, [container, afterBox] {
                showPageBox(container);
                if (afterBox)
                    afterBox();
            });
        });
    };
}

// Runs the host's own loop until the library is torn down (or a while has passed).
void runHostLoopUntilTornDown()
{
    QEventLoop hostLoop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &hostLoop, [&] {
        if (!g_application)
            hostLoop.quit();
    });
    poll.start(5);
    QTimer::singleShot(5000, &hostLoop, &QEventLoop::quit);
    hostLoop.exec();
}

TEST_F(NestedLoopTest, PageBoxOpenedInsideTheTeardownsWaitIsEndedBeforeTheDialogGoes)
{
    TestPage* page = addPage(QStringLiteral("Range"));
    QPointer<QWidget> container;
    int boxesReturned = 0;
    bool standingAfterBox = false;
    checkLater(page, [&] {
        ++boxesReturned;
        standingAfterBox = g_application && dialog() && container;
        // The value is still out of range: the page tells it again.
        if (boxesReturned == 1)
            showPageBox(container);
    });
    ModalWatcher watcher(nullptr);
    // Cancel before the page's timer fires; the host tears down at once.
    EXPECT_FALSE(show(source(), [&](TarsivelImpl* d) {
        choose(d, 1);
        container = page->container;
        page->edit->setText(QStringLiteral("1000"));
        d->reject();
    }));
    ASSERT_EQ(boxesReturned, 0);
    pageBoxes = 0;
    DestroyTarsivel();
    EXPECT_EQ(pageBoxes, 2);
    EXPECT_EQ(boxesReturned, 1) << "the box opened inside the teardown's wait";
    EXPECT_TRUE(standingAfterBox) << "nothing went while the box ran";
    EXPECT_EQ(watcher.leftOpen, 0) << "the teardown ended the box";
    EXPECT_EQ(g_application, nullptr);
    EXPECT_TRUE(container.isNull());
}

// What a page's code can run over its container, each with a loop of its own.
struct PageLoop {
    const char* name;
    std::function<void(QWidget*)> run;
    // The teardown ends it; otherwise it ends by itself a little later.
    bool endedByTeardown;
};

std::vector<PageLoop> pageLoops()
{
    return {
        {"message box", [](QWidget* c) { QMessageBox::warning(c, QStringLiteral("Range"), QStringLiteral("Out.")); },
         true},
        {"dialog", [](QWidget* c) { QDialog box(c); box.exec(); }, true},
        {"input dialog", [](QWidget* c) { QInputDialog::getText(c, QStringLiteral("Value"), QStringLiteral("Value")); },
         true},
        {"file dialog",
         [](QWidget* c) {
             QFileDialog files(c);
             files.setOption(QFileDialog::DontUseNativeDialog);
             files.exec();
         },
         true},
        {"menu",
         [](QWidget* c) {
             QMenu menu(c);
             menu.addAction(QStringLiteral("Reset"));
             menu.exec(c->mapToGlobal(QPoint(5, 5)));
         },
         true},
        {"local loop",
         [](QWidget* c) {
             QEventLoop wait;
             QTimer::singleShot(100, &wait, &QEventLoop::quit);
             wait.exec();
             c->setEnabled(true);
         },
         false},
    };
}

// The host's timer, acting once inside the loop a page runs above the host's
// own; a window or popup still open well after that is closed and counted.
class InsidePageLoop {
public:
    InsidePageLoop(int hostLevel, std::function<void()> onLoop) : act(std::move(onLoop))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, hostLevel] {
            if (QThread::currentThread()->loopLevel() <= hostLevel)
                return;
            if (!acted) {
                acted = true;
                act();
            } else if (++polls > 300) {
                QWidget* open = QApplication::activePopupWidget();
                if (!open)
                    open = QApplication::activeModalWidget();
                if (open && !qobject_cast<TarsivelImpl*>(open)) {
                    ++leftOpen;
                    open->close();
                }
            }
        });
        timer.start();
    }
    bool acted = false;
    int leftOpen = 0;

private:
    std::function<void()> act;
    QTimer timer;
    int polls = 0;
};

TEST_F(NestedLoopTest, HostTeardownsInsideAPageLoopAfterTheRunFinishOnceItHasReturned)
{
    for (const PageLoop& loop : pageLoops()) {
        for (int teardowns : {1, 2}) {
            SCOPED_TRACE(std::string(loop.name) + (teardowns == 2 ? ", torn down twice" : ""));
            TestPage* page = addPage(QStringLiteral("Range"));
            QPointer<QWidget> container;
            bool standingAfterLoop = false;
            page->onAttach = [&, page](PageContainer* c) {
                QObject::connect(page->edit, &QLineEdit::textChanged, c, [&, c] {
                    QTimer::singleShot(0, c, [&, c] {
                        loop.run(c);
                        standingAfterLoop = g_application && dialog() && container;
                        c->setEnabled(true);
                    });
                });
            };
            bool keptInsideLoop = false;
            // The host's shutdown path and its unload path both tear down.
            InsidePageLoop shutdown(1, [&] {
                for (int i = 0; i < teardowns; ++i)
                    DestroyTarsivel();
                keptInsideLoop = g_application != nullptr && container;
                EXPECT_FALSE(ShowTarsivel(host, source(), model->registry(), helper, false))
                    << "no run over a teardown still to finish";
            });
            EXPECT_FALSE(show(source(), [&](TarsivelImpl* d) {
                choose(d, 1);
                container = page->container;
                page->edit->setText(QStringLiteral("1000"));
                d->reject();
            }));
            // The page's timer fires in the host's own loop, after the run.
            runHostLoopUntilTornDown();
            EXPECT_TRUE(shutdown.acted);
            EXPECT_EQ(shutdown.leftOpen, 0) << (loop.endedByTeardown ? "the teardown ended it" : "it ended by itself");
            EXPECT_TRUE(keptInsideLoop) << "nothing goes under the page's loop";
            EXPECT_TRUE(standingAfterLoop) << "nor under the page's code that ran it";
            EXPECT_EQ(g_application, nullptr) << "finished once the loop had returned";
            EXPECT_TRUE(container.isNull());
            offered.clear();
            defaultPlugin = nullptr;
        }
    }
    // A later run starts afresh.
    EXPECT_FALSE(show(source(), nullptr));
    EXPECT_TRUE(duringRan);
    EXPECT_NE(g_application, nullptr);
}

TEST_F(NestedLoopTest, TeardownDuringTheRunEndsAPagesMenu)
{
    TestPage* page = addPage(QStringLiteral("Range"));
    bool inside = false;
    InsidePageLoop shutdown(1, [&] {
        inside = QApplication::activePopupWidget() != nullptr;
        DestroyTarsivel();
    });
    EXPECT_FALSE(show(source(), [&](TarsivelImpl* d) {
        choose(d, 1);
        QMenu menu(page->container);
        menu.addAction(QStringLiteral("Reset"));
        menu.exec(page->container->mapToGlobal(QPoint(5, 5)));
    }));
    EXPECT_TRUE(inside);
    EXPECT_EQ(shutdown.leftOpen, 0) << "the teardown closed the menu";
    EXPECT_EQ(g_application, nullptr);
}

TEST_F(NestedLoopTest, PageBoxesAroundARunsEndingAreEndedByATeardownAskedInsideThem)
{
    struct Case {
        const char* name;
        // Opens the page's box (or arms it) during the run and ends the run.
        std::function<void(TarsivelImpl*, TestPage*)> during;
        bool teardownInBox;
    };
    const Case cases[] = {
        {"box during the run", [](TarsivelImpl*, TestPage* page) { showPageBox(page->container); }, true},
        {"box from editingFinished as Escape ends the run",
         [](TarsivelImpl* d, TestPage* page) {
             QObject::connect(page->edit, &QLineEdit::editingFinished, page->container,
                              [page] { showPageBox(page->container); });
             QApplication::setActiveWindow(d);
             page->edit->setFocus();
             QTest::keyClicks(page->edit, QStringLiteral("5"));
             QTest::keyClick(page->edit, Qt::Key_Escape);
         },
         true},
        {"teardown from a Cancel listener, the page's box still to come",
         [](TarsivelImpl* d, TestPage* page) {
             page->edit->setText(QStringLiteral("1000"));
             d->reject();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPage* page = addPage(QStringLiteral("Range"));
        if (!c.teardownInBox)
            checkLater(page, nullptr);
        struct DestroyOnCancel : vq::variable::dialog::EventListener {
            bool armed = false;
            void onEvent(vq::variable::dialog::Event* event) override
            {
                if (armed && event->type() == vq::variable::dialog::Event::DialogCancelled)
                    DestroyTarsivel();
            }
        } listener;
        listener.armed = !c.teardownInBox;
        ModalWatcher watcher([&](QWidget*) {
            if (c.teardownInBox)
                DestroyTarsivel();
        });
        QPointer<QWidget> container;
        pageBoxes = 0;
        EXPECT_FALSE(show(source(), [&](TarsivelImpl* d) {
            d->eventManager()->addListener(&listener);
            choose(d, 1);
            container = page->container;
            c.during(d, page);
        }));
        // The line edit may finish again as the box takes its focus.
        EXPECT_GE(pageBoxes, 1);
        EXPECT_EQ(watcher.leftOpen, 0) << "the teardown ended the box";
        EXPECT_EQ(g_application, nullptr);
        EXPECT_TRUE(container.isNull());
        offered.clear();
        defaultPlugin = nullptr;
    }
}

TEST(TestApplication, AnExceptionQtCaughtFromAnEventHandlerFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(qWarning("Qt has caught an exception thrown from an event handler."),
                            "exception thrown from an event handler");
    EXPECT_NONFATAL_FAILURE(qWarning("QDialog::exec: Recursive call detected"), "Recursive call detected");
}

} // namespace
} // namespace dialog_test
