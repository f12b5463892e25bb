#pragma once
// The "Shared Variable Properties" dialog: page list, page stack, OK, Cancel
// and Help. Made once per application object and reused by every run.
#include "variable/HostTypes.h"
#include "variable/dialog/Tarsivel.h"
#include "vq/qel/RefPointer.h"

#include <QDialog>
#include <QEvent>
#include <QModelIndex>
#include <QPointer>

#include <vector>

class QDialogButtonBox;
class QKeyEvent;
class QPushButton;
class QStackedWidget;

namespace vq {
namespace qel {
namespace osdep {
class Event;
} // namespace osdep
} // namespace qel

namespace variable {
namespace dialog {

class EventManagerImpl;
class QtPage;
class Page;
class PageFeedbackImpl;
class PageList;
class PluginPagePane;

// Whether `dialog` is the shell and its run is over (or told its ending):
// a late choice is dropped, and nothing is asked of the user.
bool runEnded(Tarsivel* dialog);

class TarsivelImpl : public QDialog, public Tarsivel {
    Q_OBJECT
public:
    // Posted by the teardown; the dialog deletes itself and sets *done. It is
    // carried out only in a loop at `level` or below (the loop level the
    // teardown was asked from): delivered inside a loop begun since, it ends
    // the windows over the dialog instead, sets *refused, and the teardown
    // posts it again once that loop has returned.
    class DestroyEvent : public QEvent {
    public:
        DestroyEvent(vq::qel::osdep::Event* done, int level, bool* refused);
        ~DestroyEvent() override;
        vq::qel::osdep::Event* done;
        int level;
        bool* refused;
    };

    TarsivelImpl();
    ~TarsivelImpl() override;

    void buildUi();
    // 1 when the user accepted and the source took the working copy, else 0.
    int execute(Configuration* source, bool readOnly);
    void populatePages();
    void activatePage(int index);
    // 0 when done, -1 when saving the page being left failed.
    int switchPage(int newIndex, int oldIndex);
    // -1 when the page may not post (only the shown page may, and every page
    // while page 0 is shown).
    int postMessage(Page* page, const QString& text, int kind);
    // The same rule for removing a message of the shown strip.
    void removeMessage(Page* page, int id);
    // 0 to go on, -1 to abort the opening.
    int checkFeatures();

    // Ends a run in progress without committing (teardown during a run),
    // unless its listeners have already been told it was accepted.
    void abandonRun();
    // The lowest loop level, at most `ceiling`, from which a modal window over
    // the dialog that is still shown was opened: the loop it runs may lie below
    // the caller, and what it stands on may not go before that loop returned.
    int lowestWindowLevel(int ceiling) const;
    // The loop level, at most `ceiling`, below which every running loop is
    // the host's: one begun since the last run ended, from code that an event
    // ran (a page's menu or local loop), lies above it.
    int hostLoopLevel(int ceiling) const;
    // Rejects every dialog window shown over this one (a page's own box
    // included) and closes its popups (a page's menu), so that the loop each
    // runs ends, and every one shown over it from now on.
    void endWindows() noexcept;

    // The run is over, or has been told its ending: nothing more is told to
    // its listeners, and a page's late choice (after a nested loop) is dropped.
    bool runEnded() const;

    FeatureRegistry* featureRegistry() override;
    ZTHelper* helper() override;
    PageFeedback* feedback() override;
    EventManager* eventManager() override;
    int showHelp(const char* topic, const char* helpFile) override;

    // What tests and the demo look at.
    PageList* pageListWidget() const { return pageList; }
    QStackedWidget* pageStackWidget() const { return pageStack; }
    QPushButton* okPushButton() const { return okButton; }
    QPushButton* helpPushButton() const { return helpButton; }
    Configuration* currentWorkingCopy() const { return workingCopy.get(); }
    PluginPagePane* paneAt(int index) const;
    QtPage* generalPagePointer() const { return generalPage; }
    // Makes page 0 (count 0, with the signals dataTypeChanged and
    // variableTypeChanged taking a const vq::variable::Configuration*); null
    // restores the General page. Tests put a page of their own there.
    using GeneralPageFactory = QtPage* (*)();
    static void setGeneralPageFactory(GeneralPageFactory factory);

public slots:
    void accept() override;
    void reject() override;

protected:
    void customEvent(QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected slots:
    void pageStateChanged(bool on);
    void pageChanged(const QModelIndex& current, const QModelIndex& previous);
    void onVariableTypeChanged(const vq::variable::Configuration* conf);
    void onDataTypeChanged(const vq::variable::Configuration* conf);
    void onMessagePaneStateChanged(bool hasErrors);
    void onHelpRequested();

private:
    void doPageStateChanged(bool on);
    void doAccept();
    void clearPages();
    // Deletes every page pane, each releasing its page, before the rest of the
    // dialog goes.
    void releasePages() noexcept;
    // Delivers the events still queued for the dialog and its widgets.
    void deliverQueuedRequests();
    void addPluginPages();
    void reportError(const char* text);
    void fireCancelled();

    PageList* pageList = nullptr;
    QStackedWidget* pageStack = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    vq::qel::RefPointer<Configuration> workingCopy;
    QtPage* generalPage = nullptr;
    PageFeedbackImpl* feedbackImpl = nullptr;
    EventManagerImpl* eventManagerImpl = nullptr;
    bool switchingPage = false;
    bool initialising = false;
    QPushButton* okButton = nullptr;
    QPushButton* helpButton = nullptr;
    bool abandoned = false;
    // The one ending that this run's listeners hear: set as it is told, so
    // that no other ending and no event may follow it.
    enum class Ending { None, Accepted, Cancelled };
    Ending ending = Ending::None;
    // Set from the start of execute until it returns.
    bool inRun = false;
    // Windows over the dialog with the loop level they were shown from.
    struct ShownWindow {
        QPointer<QWidget> window;
        int level;
    };
    std::vector<ShownWindow> shownWindows;
    // Set by endWindows: a window shown over the dialog afterwards is ended too.
    bool endingWindows = false;
    void noteShown(QWidget* window);
    // Counts the runs; a request queued in one is dropped in any other.
    quint64 runNumber = 0;
    // Set while execute runs: the loops it runs are its own.
    bool executing = false;
    // The lowest loop level that delivered an event outside execute since the
    // last run (-1 before any), and whether one was delivered at it yet: until
    // then the loops above it were begun by the host's code, not by an event.
    int hostFloor = -1;
    bool floorDelivered = false;
    void noteDelivery() noexcept;
};

} // namespace dialog
} // namespace variable
} // namespace vq
