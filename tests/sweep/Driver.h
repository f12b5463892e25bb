#pragma once
// Drives the modal dialog from outside as a user would, following a
// scenario's steps, and answers every window that opens over it; in a
// teardown scenario it calls DestroyTarsivel instead of answering the
// scenario's window, as a host would from inside that window's loop.
#include "Scenario.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

namespace sweep {

class Driver : public QObject {
public:
    // `destroy` calls DestroyTarsivel; `resources` is the resource folder.
    Driver(const Scenario& scenario, const QString& oldName, const QString& resources,
           std::function<void()> destroy);

    // ShowTarsivel returned: no more steps on the main dialog, while windows
    // that open later (in the teardown) are still answered.
    void endRun() { runOver_ = true; }
    void stop() { timer_.stop(); }

    // Calls DestroyTarsivel once, from wherever the host does.
    void tearDown();
    // The program's window as the runtime's hook plays it (ztrtTest_setRunUnitHook).
    void runProgramWindow();

    bool renamed = false;
    bool switchedOff = false;
    bool tornDown = false;
    // The main dialog was still running a moment after DestroyTarsivel returned.
    bool wentOn = false;
    // Windows answered that the scenario did not open itself.
    int answered = 0;
    int okPresses = 0;
    int cancelPresses = 0;
    QStringList notes;
    // What DestroyTarsivel threw at the host from inside a window.
    QStringList exceptions;

private:
    // Acts from a posted call, not from the timer's own call: an action may
    // open a modal window, and a timer does not fire again while its own
    // handler runs, so nobody would be left to answer that window.
    void post(bool* busy, const std::function<void()>& action);
    void tick();
    void step(Step what);
    Window windowKind(QWidget* modal) const;
    void answer(QWidget* modal);

    void rename();
    void selectPage();
    void switchOff();
    void finish(bool cancel);
    bool press(int role);
    void pressHelpKey(bool release);
    void configureFixedPoint();
    void chooseCustomControl();

    const Scenario& scenario_;
    QString oldName_;
    QString resources_;
    std::function<void()> destroy_;
    QTimer timer_;
    QElapsedTimer clock_;
    QPointer<QWidget> dialog_;
    size_t step_ = 0;
    int wait_ = 0;
    int ticksAfterTeardown_ = 0;
    int fileDialogs_ = 0;
    bool acting_ = false;
    bool answering_ = false;
    bool runOver_ = false;
    bool tearingDown_ = false;
};

} // namespace sweep
