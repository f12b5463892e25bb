/*
 * Drives the library's modal dialog from a 10 ms timer. Each tick looks at the active modal widget
 * and does one of two things: it answers a window that opened over the main dialog, or it performs
 * the scenario's next step on the main dialog. Steps and answers run as queued calls through post,
 * guarded by acting_ and answering_, so at most one of each is pending. Results accumulate in the
 * public flags, counters and notes. endRun is meant to follow ShowTarsivel's return so no further
 * steps are taken, and stop ends the ticks.
 */
#include "Driver.h"

#include "objects/LibraryExports.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <unistd.h>

#include <cstdio>
#include <exception>

namespace sweep {
namespace {

// Matched through QObject::inherits, so these must be the full meta-object class names, namespace
// included.
const char kPageListClass[] = "vq::variable::dialog::PageList";
const char kPluginPaneClass[] = "vq::variable::dialog::PluginPagePane";
const char kFeatureCheckClass[] = "vq::variable::dialog::FeatureErrorDialog";
// Set on the window runProgramWindow makes; windowKind tells that window from other dialogs by
// this name.
const char kProgramWindow[] = "sweep-program-window";
const char kNewName[] = "SweepRenamed";
// The plug-in page switched off, and the feature that leaves with it.
const char kPage[] = "Logging";

const char* windowName(Window w)
{
    switch (w) {
    case Window::None: return "a window";
    case Window::HelpBox: return "the help error box";
    case Window::FeatureCheck: return "the feature check";
    case Window::FileDialog: return "the file dialog";
    case Window::ProgramWindow: return "the program's window";
    case Window::ProgramBox: return "the program's error box";
    }
    return "?";
}

bool isMainDialog(QWidget* w) { return w->inherits(tsvhost::kDialogClass); }

// The page's own switch, not a box of the same name on a page.
bool insidePluginPane(QWidget* w) { return w->parentWidget() && w->parentWidget()->inherits(kPluginPaneClass); }

// A null program reads as empty text and so never counts as failing; either marker makes the
// program's error box an expected window.
bool programFails(const char* program)
{
    const QByteArray text(program ? program : "");
    return text.contains("result=error") || text.contains("run=");
}

} // namespace

Driver::Driver(const Scenario& scenario, const QString& oldName, const QString& resources,
               std::function<void()> destroy)
    : scenario_(scenario)
    , oldName_(oldName)
    , resources_(resources)
    , destroy_(std::move(destroy))
{
    // Ticks only fire while an event loop runs, which during the run is the dialog's own modal
    // loop; the hang limit counts from here.
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start(10);
    clock_.start();
}

// busy stays true from posting until the action returns, so tick posts nothing more of that kind
// meanwhile, even while the action sits in a nested modal loop.
void Driver::post(bool* busy, const std::function<void()>& action)
{
    *busy = true;
    QMetaObject::invokeMethod(
        this,
        [busy, action] {
            action();
            *busy = false;
        },
        Qt::QueuedConnection);
}

void Driver::tearDown()
{
    // tearingDown_ stops a call made from inside destroy_, and tornDown makes every later call
    // return at once, so DestroyTarsivel runs at most once through the driver.
    if (tornDown || tearingDown_)
        return;
    tearingDown_ = true;
    tornDown = true;
    try {
        destroy_();
    } catch (const std::exception& e) {
        exceptions << QStringLiteral("DestroyTarsivel inside %1: %2")
                          .arg(QLatin1String(windowName(scenario_.teardownAt)), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        exceptions << QStringLiteral("DestroyTarsivel inside %1: unknown exception")
                          .arg(QLatin1String(windowName(scenario_.teardownAt)));
    }
    tearingDown_ = false;
}

// With Hook the teardown happens with no window at all. Otherwise the window's exec loop is where
// a Timer teardown fires or where answer accepts it.
void Driver::runProgramWindow()
{
    const bool teardownHere = scenario_.teardownAt == Window::ProgramWindow;
    if (teardownHere && scenario_.teardownBy == TeardownBy::Hook) {
        notes << QStringLiteral("DestroyTarsivel from the program");
        tearDown();
        return;
    }
    QDialog window;
    window.setObjectName(QLatin1String(kProgramWindow));
    window.setWindowTitle(QStringLiteral("Configure Fixed Point"));
    if (teardownHere && scenario_.teardownBy == TeardownBy::Timer) {
        QTimer::singleShot(0, &window, [this] {
            notes << QStringLiteral("DestroyTarsivel from the program window's timer");
            tearDown();
        });
    }
    window.exec();
}

void Driver::tick()
{
    // Ends the process with exit code 5 after a line the sweep reads, rather than letting a stuck
    // dialog block it.
    if (clock_.elapsed() > 30000) {
        std::printf("SWEEP-HANG the dialog did not close within 30 s\n");
        std::fflush(stdout);
        _exit(5);
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    // Other modal windows are answered even after endRun. The QPointer and the second check in the
    // queued call drop the answer if that window closed, or another opened on top, before the call
    // ran.
    if (!isMainDialog(modal)) {
        if (!answering_) {
            QPointer<QWidget> window(modal);
            post(&answering_, [this, window] {
                if (window && window == QApplication::activeModalWidget())
                    answer(window);
            });
        }
        return;
    }
    if (runOver_)
        return;
    // The counter keeps growing past 20, so wentOn is set only once, about 20 ticks after the
    // teardown while the main dialog is still modal.
    if (tornDown && ++ticksAfterTeardown_ == 20) {
        // The teardown asked for from inside a window has not ended the run.
        wentOn = true;
        notes << QStringLiteral("the dialog went on after DestroyTarsivel");
    }
    if (acting_)
        return;
    // A new main dialog restarts the scenario at its first step and waits two ticks before acting.
    if (modal != dialog_) {
        dialog_ = modal;
        step_ = 0;
        wait_ = 2;
    }
    if (wait_ > 0) {
        --wait_;
        return;
    }
    wait_ = 1;
    // Until wentOn, a torn-down run waits for the teardown to close the dialog; once it is set,
    // the run falls through to Cancel.
    if (tornDown && !wentOn)
        return;
    if (step_ < scenario_.steps.size() && !tornDown) {
        const Step next = scenario_.steps[step_];
        // Ok does not advance step_, so each later action calls finish(false) again until finish
        // gives up with Cancel.
        if (next == Step::Ok) {
            post(&acting_, [this] { if (dialog_) finish(false); });
            return;
        }
        ++step_;
        post(&acting_, [this, next] { if (dialog_) step(next); });
        return;
    }
    // A scenario without OK (its window never opened, or the run went on
    // after the teardown) ends with Cancel.
    post(&acting_, [this] { if (dialog_) finish(true); });
}

void Driver::step(Step what)
{
    switch (what) {
    case Step::Rename: rename(); break;
    case Step::SelectPage: selectPage(); break;
    case Step::SwitchOff: switchOff(); break;
    case Step::Ok: finish(false); break;
    case Step::HelpButton:
        if (!press(QDialogButtonBox::HelpRole))
            notes << QStringLiteral("Help disabled");
        break;
    case Step::HelpKey: pressHelpKey(true); break;
    case Step::HelpKeyAndCancel:
        // The key's request is queued: it runs after the Cancel, once the run has ended.
        pressHelpKey(false);
        ++cancelPresses;
        if (!press(QDialogButtonBox::RejectRole))
            notes << QStringLiteral("Cancel disabled");
        break;
    case Step::ConfigureFixedPoint: configureFixedPoint(); break;
    case Step::ChooseCustomControl: chooseCustomControl(); break;
    }
}

// Picks the first visible, enabled line edit holding the old name; renamed stays false if the page
// altered or refused the text.
void Driver::rename()
{
    for (QLineEdit* edit : dialog_->findChildren<QLineEdit*>()) {
        if (edit->text() == oldName_ && edit->isVisible() && edit->isEnabled()) {
            edit->selectAll();
            edit->insert(QString::fromLatin1(kNewName)); // as typed: the page hears textEdited
            renamed = edit->text() == QLatin1String(kNewName);
            return;
        }
    }
    notes << QStringLiteral("no name box");
}

void Driver::selectPage()
{
    for (QAbstractItemView* view : dialog_->findChildren<QAbstractItemView*>()) {
        if (!view->inherits(kPageListClass) || !view->model())
            continue;
        QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data().toString() == QLatin1String(kPage)) {
                view->setCurrentIndex(index);
                return;
            }
        }
    }
    notes << QStringLiteral("no page %1 in the list").arg(QLatin1String(kPage));
}

// Only a checkbox whose parent is a plugin pane counts, and it must be visible, enabled and
// checked before the click.
void Driver::switchOff()
{
    const QString text = QStringLiteral("Enable %1").arg(QLatin1String(kPage));
    for (QCheckBox* box : dialog_->findChildren<QCheckBox*>()) {
        if (box->text() != text || !insidePluginPane(box))
            continue;
        if (!box->isVisible() || !box->isEnabled() || !box->isChecked()) {
            notes << QStringLiteral("switch not usable");
            return;
        }
        box->click();
        switchedOff = !box->isChecked();
        if (!switchedOff)
            notes << QStringLiteral("switch refused");
        return;
    }
    notes << QStringLiteral("no switch for %1").arg(QLatin1String(kPage));
}

// Escalates through at most three OK presses, then three Cancel presses, then reject(). For
// example, three refused OKs make the fourth call press Cancel. okPresses counts attempts even
// when no button was found, and cancelPresses is shared with HelpKeyAndCancel.
void Driver::finish(bool cancel)
{
    wait_ = 3;
    // OK may be refused (a page that cannot save keeps the dialog open): then give up with Cancel.
    if (!cancel && okPresses < 3) {
        ++okPresses;
        if (!press(QDialogButtonBox::AcceptRole))
            notes << QStringLiteral("OK disabled");
        return;
    }
    if (cancelPresses < 3) {
        ++cancelPresses;
        if (!press(QDialogButtonBox::RejectRole))
            notes << QStringLiteral("Cancel disabled");
        return;
    }
    notes << QStringLiteral("closed by reject()");
    if (auto* d = qobject_cast<QDialog*>(dialog_.data()))
        d->reject();
    wait_ = 100;
}

// role is a QDialogButtonBox::ButtonRole. The first enabled button with it, across all button
// boxes in the dialog, is clicked.
bool Driver::press(int role)
{
    for (QDialogButtonBox* box : dialog_->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == role && button->isEnabled()) {
                button->click();
                return true;
            }
        }
    }
    return false;
}

void Driver::pressHelpKey(bool withPress)
{
    // The key goes to the focused widget, as a user's key would, or to the dialog itself when
    // nothing has focus.
    QWidget* target = dialog_->focusWidget() ? dialog_->focusWidget() : dialog_.data();
    if (withPress) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void Driver::configureFixedPoint()
{
    const QString text = QStringLiteral("Configure Fixed Point...");
    for (QPushButton* button : dialog_->findChildren<QPushButton*>()) {
        if (button->text() != text)
            continue;
        if (!button->isVisible() || !button->isEnabled()) {
            notes << QStringLiteral("fixed-point button not usable");
            return;
        }
        button->click();
        return;
    }
    notes << QStringLiteral("no fixed-point button");
}

void Driver::chooseCustomControl()
{
    const QString text = QStringLiteral("From Custom Control...");
    for (QComboBox* combo : dialog_->findChildren<QComboBox*>()) {
        const int last = combo->count() - 1;
        if (last < 0 || combo->itemText(last) != text)
            continue;
        if (!combo->isVisible() || !combo->isEnabled()) {
            notes << QStringLiteral("data-type list not usable");
            return;
        }
        combo->setCurrentIndex(last);
        return;
    }
    notes << QStringLiteral("no custom-control row");
}

// Order matters: the program's window is itself a QDialog, so its name is checked first. Message
// boxes are recognised only by how their text starts; any other box is None.
Window Driver::windowKind(QWidget* modal) const
{
    if (modal->objectName() == QLatin1String(kProgramWindow))
        return Window::ProgramWindow;
    if (qobject_cast<QFileDialog*>(modal))
        return Window::FileDialog;
    if (modal->inherits(kFeatureCheckClass))
        return Window::FeatureCheck;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (box->text().startsWith(QStringLiteral("Could not display help")))
            return Window::HelpBox;
        if (box->text().startsWith(QStringLiteral("Zantrel error code %1:").arg(kProgramError)))
            return Window::ProgramBox;
    }
    return Window::None;
}

void Driver::answer(QWidget* modal)
{
    const Window kind = windowKind(modal);
    // The scenario's teardown window is not answered before the teardown: with Answer the driver
    // tears down from inside its loop, otherwise it stays open for the program window's timer.
    // After the teardown it is answered like any other window.
    if (kind != Window::None && kind == scenario_.teardownAt && !tornDown) {
        if (scenario_.teardownBy == TeardownBy::Answer) {
            notes << QStringLiteral("DestroyTarsivel from %1").arg(QLatin1String(windowName(kind)));
            tearDown();
        }
        return; // the program's timer tears down
    }
    // The windows the scenario opens itself are no news to the user.
    bool expected = false;
    switch (kind) {
    case Window::None: break;
    case Window::HelpBox: expected = scenario_.helpResult != 0; break;
    case Window::FeatureCheck:
        expected = QLatin1String(scenario_.configuration) == QLatin1String(kFeatureCheckConfiguration);
        break;
    // Only the first file dialog counts as the scenario's own; fileDialogs_ is still zero here and
    // is raised below.
    case Window::FileDialog: expected = fileDialogs_ == 0; break;
    case Window::ProgramWindow: expected = true; break;
    case Window::ProgramBox: expected = programFails(scenario_.program); break;
    }
    // answered feeds the run's "told" verdict: a window the user saw that the scenario did not
    // cause, including every window of kind None.
    if (!expected)
        ++answered;

    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        // The first file dialog is filled in only when the scenario names a control file; every
        // other file dialog is cancelled.
        if (fileDialogs_++ == 0 && scenario_.controlFile) {
            const QString file = resources_ + QLatin1Char('/') + QLatin1String(scenario_.controlFile);
            notes << QStringLiteral("file dialog answered with %1").arg(QLatin1String(scenario_.controlFile));
            // Typed as a user would: selectFile leaves a focused name box alone.
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(file);
            else
                files->selectFile(file);
            static_cast<QDialog*>(files)->accept(); // QFileDialog::accept, which checks the file
            return;
        }
        notes << QStringLiteral("file dialog cancelled");
        files->reject();
        return;
    }
    if (kind == Window::FeatureCheck && !scenario_.acceptFeatureCheck) {
        notes << QStringLiteral("feature check cancelled");
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->reject();
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        notes << QStringLiteral("message \"%1\"").arg(box->text().left(120));
        // Uses the default button, then the escape button, then the first button; a box with no
        // buttons falls through to the generic accept.
        QAbstractButton* button = box->defaultButton();
        if (!button)
            button = box->escapeButton();
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().front();
        if (button) {
            button->click();
            return;
        }
    }
    notes << QStringLiteral("window \"%1\" accepted").arg(modal->windowTitle());
    for (QDialogButtonBox* box : modal->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isEnabled()) {
                button->click();
                return;
            }
    // A window with no enabled accept button is accepted directly, or closed if it is not a
    // QDialog.
    if (auto* d = qobject_cast<QDialog*>(modal))
        d->accept();
    else
        modal->close();
}

} // namespace sweep
