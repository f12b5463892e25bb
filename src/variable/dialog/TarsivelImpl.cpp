#include "variable/dialog/TarsivelImpl.h"

#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/GeneralPage.h"
#include "variable/dialog/DialogApplication.h"
#include "variable/dialog/Event.h"
#include "variable/dialog/EventManagerImpl.h"
#include "variable/dialog/Exceptions.h"
#include "variable/dialog/FeatureCheck.h"
#include "variable/dialog/FeatureErrorDialog.h"
#include "variable/dialog/HostMemory.h"
#include "variable/dialog/IdlePages.h"
#include "variable/dialog/InterfaceId.h"
#include "variable/dialog/MessagePane.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageFeedbackImpl.h"
#include "variable/dialog/PageList.h"
#include "variable/dialog/PageListModel.h"
#include "variable/dialog/PluginInterface.h"
#include "variable/dialog/PluginPagePane.h"
#include "variable/dialog/Prompt.h"
#include "variable/dialog/QtPage.h"
#include "variable/dialog/UnblockSignalsGuard.h"
#include "vq/qel/exception/Exception.h"
#include "vq/qel/osdep/Event.h"
#include "vq/qel/osdep/FileFinder.h"
#include "vq/qel/osdep/path.h"
#include "vq/qel/zt/ZTErrorException.h"
#include "win/files.h"
#include "win/module.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace vq {
namespace variable {
namespace dialog {

using vq::qel::RefPointer;

namespace {

class _EventImpl : public Event {
public:
    explicit _EventImpl(int type) : eventType(type) {}
    int type() const override { return eventType; }

private:
    vq::qel::int32 eventType;
};

class _DialogOKEventImpl : public DialogOKEvent {
public:
    explicit _DialogOKEventImpl(Configuration* configuration) : workingCopy(configuration) {}
    int type() const override { return Event::DialogOK; }
    const RefPointer<Configuration>& configuration() const override { return workingCopy; }

private:
    RefPointer<Configuration> workingCopy;
};

class _DataTypeChangedEventImpl : public DataTypeChangedEvent {
public:
    explicit _DataTypeChangedEventImpl(const Configuration* configuration)
        : changedConfiguration(configuration)
    {
    }
    int type() const override { return Event::DataTypeChanged; }
    const Configuration* configuration() const override { return changedConfiguration; }

private:
    const Configuration* changedConfiguration;
};

// Whether a loop (or processEvents) delivers `event`, not code that sends it
// while it runs: only such an event starts code of its own.
bool isDispatched(const QEvent* event)
{
    if (event->spontaneous())
        return true;
    switch (event->type()) {
    case QEvent::Timer:
    case QEvent::MetaCall:
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::DeferredDelete:
    case QEvent::UpdateRequest:
    case QEvent::LayoutRequest:
    case QEvent::PolishRequest:
    case QEvent::Quit:
        return true;
    default:
        return event->type() >= QEvent::User;
    }
}

bool isHelpKey(int key)
{
    return key == Qt::Key_F1 || key == Qt::Key_Help;
}

TarsivelImpl::GeneralPageFactory generalPageFactory = nullptr;

// The folder of the host program, as the platform names the program.
QString hostProgramFolder()
{
    char buffer[4096];
    const win::DWORD length = win::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer)
        return QCoreApplication::applicationDirPath();
    const QString program = fromAnsi(buffer);
    const int separator = std::max(program.lastIndexOf(QLatin1Char('/')), program.lastIndexOf(QLatin1Char('\\')));
    return separator >= 0 ? program.left(separator) : QStringLiteral(".");
}

// The folder `name` inside `folder`, found as the file system finds every
// name (letter case aside); empty when there is none.
QString findFolder(const QString& folder, const QString& name)
{
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')))
        return QString();
    const vq::qel::WString wanted = toWide(name);
    vq::qel::osdep::FileFinder finder;
    for (const vq::qel::WString& found : finder.find(toWide(folder + QLatin1Char('/') + name))) {
        if (vq::qel::osdep::path::fileName(found) != wanted)
            continue;
        const win::DWORD attributes = win::GetFileAttributesW(found.c_str());
        if (attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY))
            return fromWide(found);
    }
    return QString();
}

// Goes into the sub-folder `name` of `folder` (one or more levels) when all of
// it is there; otherwise stays where it is.
void enterSubfolder(QString& folder, const QString& name)
{
    QString reached = folder;
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return;
    for (const QString& part : parts) {
        reached = findFolder(reached, part);
        if (reached.isEmpty())
            return;
    }
    folder = reached;
}

// Connects a page-0 signal when the page has it.
void connectIfPresent(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    const QByteArray normalized = QMetaObject::normalizedSignature(signal + 1);
    if (sender->metaObject()->indexOfSignal(normalized.constData()) >= 0)
        QObject::connect(sender, signal, receiver, slot);
}

} // namespace

void TarsivelImpl::setGeneralPageFactory(GeneralPageFactory factory)
{
    generalPageFactory = factory;
}

TarsivelImpl::DestroyEvent::DestroyEvent(vq::qel::osdep::Event* doneEvent, int loopLevel, bool* refusedFlag)
    : QEvent(QEvent::User)
    , done(doneEvent)
    , level(loopLevel)
    , refused(refusedFlag)
{
}

TarsivelImpl::DestroyEvent::~DestroyEvent() = default;

TarsivelImpl::TarsivelImpl()
    : QDialog(nullptr, Qt::WindowFlags())
{
}

TarsivelImpl::~TarsivelImpl()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // The child widgets go after this part of the dialog: nothing they signal
    // while they are deleted may reach its slots.
    if (pageList && pageList->selectionModel())
        pageList->selectionModel()->disconnect(this);
    if (pageStack) {
        for (int i = 0; i < pageStack->count(); ++i) {
            if (PluginPagePane* pane = paneAt(i))
                pane->disconnect(this);
        }
    }
    if (auto* object = dynamic_cast<QObject*>(generalPage))
        object->disconnect(this);
    // The pages go first: until the last is released, everything the dialog
    // handed them (feedback, event manager, helper, registry) still answers,
    // so a page may unregister its listener as it ends.
    releasePages();
    delete feedbackImpl;
    feedbackImpl = nullptr;
    delete eventManagerImpl;
    eventManagerImpl = nullptr;
    workingCopy.reset();
}

// Shows the error of something that failed inside a slot or handler: no
// exception may leave one.
void TarsivelImpl::reportError(const char* text)
{
    try {
        prompt::critical(this, QObject::tr("Error"), failureText(text));
    } catch (...) {
    }
}

#define TSV_GUARDED(...)                                                                           \
    try {                                                                                          \
        __VA_ARGS__;                                                                               \
    } catch (const std::exception& e) {                                                            \
        reportError(e.what());                                                                     \
    } catch (...) {                                                                                \
        reportError("Unexpected error.");                                                          \
    }

void TarsivelImpl::fireCancelled()
{
    ending = Ending::Cancelled;
    TSV_GUARDED({
        _EventImpl event(Event::DialogCancelled);
        eventManagerImpl->fireEvent(&event);
    })
}

void TarsivelImpl::buildUi()
{
    // Every widget and layout is made inside the dialog, so a failure part-way
    // leaves nothing without an owner: the caller deletes the dialog whole.
    feedbackImpl = new PageFeedbackImpl(this);
    eventManagerImpl = new EventManagerImpl;
    // Room for the windows over the dialog, so that noting one needs no memory.
    shownWindows.reserve(4);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    pageList = new PageList;
    top->addWidget(pageList, 0);
    pageStack = new QStackedWidget(this);
    top->addWidget(pageStack, 1);
    keepHiddenPagesIdle(pageStack);
    layout->addSpacing(3);

    auto* bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    bottom->addStretch(1);
    buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    bottom->addWidget(buttonBox, 0);
    okButton = new QPushButton(tr("OK"), buttonBox);
    okButton->setDefault(true);
    okButton->setAutoDefault(false);
    buttonBox->addButton(okButton, QDialogButtonBox::AcceptRole);
    auto* cancelButton = new QPushButton(tr("Cancel"), buttonBox);
    cancelButton->setAutoDefault(false);
    buttonBox->addButton(cancelButton, QDialogButtonBox::RejectRole);
    helpButton = new QPushButton(tr("Help"), buttonBox);
    helpButton->setAutoDefault(false);
    buttonBox->addButton(helpButton, QDialogButtonBox::HelpRole);

    setWindowTitle(tr("Shared Variable Properties"));
    setMinimumWidth(700);
    setMinimumHeight(400);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    connect(buttonBox, &QDialogButtonBox::accepted, this, &TarsivelImpl::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &TarsivelImpl::reject);
    connect(buttonBox, &QDialogButtonBox::helpRequested, this, &TarsivelImpl::onHelpRequested);
    connect(pageList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TarsivelImpl::pageChanged);

    // F1 released inside a child that keeps the release (a line edit)
    // must still reach the dialog.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

PluginPagePane* TarsivelImpl::paneAt(int index) const
{
    if (!pageStack || index < 0)
        return nullptr;
    return qobject_cast<PluginPagePane*>(pageStack->widget(index));
}

FeatureRegistry* TarsivelImpl::featureRegistry()
{
    return g_application ? g_application->featureRegistry : nullptr;
}

ZTHelper* TarsivelImpl::helper()
{
    return g_application ? g_application->helper.get() : nullptr;
}

PageFeedback* TarsivelImpl::feedback()
{
    return feedbackImpl;
}

EventManager* TarsivelImpl::eventManager()
{
    return eventManagerImpl;
}

void TarsivelImpl::abandonRun()
{
    abandoned = true;
    // Every box, file dialog and program wait of the run ends first, a page's
    // own box included; the dialog itself goes only once they have unwound.
    prompt::endLoops();
    endWindows();
    // An ending already told, or being told, ends the loop by itself: the
    // listeners never hear a Cancel after OK, nor a second Cancel.
    if (!isVisible() || ending != Ending::None)
        return;
    reject();
}

bool TarsivelImpl::runEnded() const
{
    return !inRun || abandoned || ending != Ending::None;
}

bool runEnded(Tarsivel* dialog)
{
    auto* shell = dynamic_cast<TarsivelImpl*>(dialog);
    return shell && shell->runEnded();
}

int TarsivelImpl::execute(Configuration* source, bool readOnly)
{
    // Whatever way the run ends, it leaves no working copy and no flag behind.
    struct RunState {
        TarsivelImpl* dialog;
        ~RunState()
        {
            dialog->executing = false;
            dialog->inRun = false;
            // No box of the dialog opens between runs: a request still queued
            // (help pressed with Cancel) would run it under the teardown's wait.
            prompt::endLoops();
            dialog->initialising = false;
            dialog->switchingPage = false;
            dialog->workingCopy.reset();
        }
    } state{this};

    abandoned = false;
    ending = Ending::None;
    endingWindows = false;
    ++runNumber;
    executing = true;
    // A run called from inside a loop begun after the last one (a page's)
    // leaves that loop standing: the floor below it stays.
    const int callLevel = QThread::currentThread()->loopLevel();
    if (hostFloor < 0 || callLevel <= hostFloor) {
        hostFloor = callLevel;
        floorDelivered = false;
    }
    // What an earlier run left queued for the dialog (a click, a switch, a
    // page's choice) is delivered now, while no run is in progress, and so
    // does nothing: a request belongs to the run it was made in. A dialog's
    // first run has no earlier one, and this walk is not free.
    if (runNumber > 1)
        deliverQueuedRequests();
    // A teardown asked for by one of them ends this run before it starts.
    if (abandoned)
        return 0;
    inRun = true;
    prompt::allowLoops();
    initialising = true;
    workingCopy.reset();
    Configuration* copy = nullptr;
    if (source)
        source->createWorkingCopy(&copy);
    workingCopy.attach(copy);

    if (!workingCopy || !workingCopy->getAttributeGroup() || !workingCopy->getVariableType()
        || !workingCopy->getContext()) {
        prompt::critical(this, tr("Error"), tr("Invalid variable configuration."));
        workingCopy.reset();
        return 0;
    }

    pageList->pageModel()->setFeatureRegistry(featureRegistry());
    // A teardown asked for inside the feature check's own loop ends the run here.
    if (checkFeatures() == -1 || abandoned) {
        workingCopy.reset();
        return 0;
    }

    for (QAbstractButton* button : buttonBox->buttons())
        button->setEnabled(true);

    populatePages();

    {
        pageStack->blockSignals(true);
        unblockSignalsGuard stackGuard(pageStack);
        pageList->blockSignals(true);
        unblockSignalsGuard listGuard(pageList);
        pageStack->setCurrentIndex(0);
        pageList->recomputePageStates(workingCopy.get());
        pageList->setCurrentIndex(pageList->pageModel()->index(0, 0));
    }

    activatePage(0);
    initialising = false;
    pageStack->setEnabled(!readOnly);

    if (runEnded())
        return 0;
    exec();
    // Every listener hears one ending: a loop that ended some other way (the
    // window hidden from outside) ends as cancelled. What is committed follows
    // the ending they heard, also when a teardown was asked for meanwhile.
    if (ending == Ending::None)
        fireCancelled();
    int result = QDialog::Rejected;
    if (ending == Ending::Accepted) {
        result = QDialog::Accepted;
        source->commit(workingCopy.get());
        // A refused commit is no success.
        const int code = source->getLastError();
        if (code != 0) {
            if (g_application)
                g_application->showHostError(code);
            result = QDialog::Rejected;
        }
    }
    workingCopy.reset();
    return result;
}

int TarsivelImpl::checkFeatures()
{
    Configuration* copy = workingCopy.get();
    char* name = nullptr;
    if (ZTHelper* h = helper())
        h->getTypeInfo(copy->getDataType(), nullptr, nullptr, &name);
    QString typeName;
    {
        HostPtrGuard guard(name);
        typeName = fromAnsi(name);
    }
    const QString message = tr("Unsupported data type: %1.").arg(typeName);

    FeatureErrorDialog errors;
    std::vector<Feature*> failing;
    for (Feature* feature : copy->getFeatures()) {
        if (!supportsDataType(feature, copy->getDataType(), copy)) {
            failing.push_back(feature);
            errors.addFeatureErrors(feature, QStringList{message});
        }
    }
    if (failing.empty())
        return 0;
    if (prompt::execDialog(errors, QDialog::Accepted) != QDialog::Accepted)
        return -1;
    int code = 0;
    for (Feature* feature : failing) {
        copy->removeFeature(feature);
        code = copy->getLastError();
        if (code != 0)
            break;
    }
    if (code != 0) {
        prompt::critical(this, tr("Error"),
                         tr("Removing features did not result in a valid configuration; giving up."));
        return -1;
    }
    return 0;
}

void TarsivelImpl::clearPages()
{
    generalPage = nullptr;
    while (pageStack->count() > 0) {
        QWidget* pane = pageStack->widget(pageStack->count() - 1);
        pageStack->removeWidget(pane);
        delete pane;
    }
    pageList->pageModel()->rebuild(pageStack);
}

void TarsivelImpl::deliverQueuedRequests()
{
    // A widget may go while its events are delivered.
    std::vector<QPointer<QObject>> receivers;
    const QList<QObject*> children = findChildren<QObject*>();
    receivers.reserve(std::size_t(children.size()) + 1);
    receivers.emplace_back(this);
    for (QObject* child : children)
        receivers.emplace_back(child);
    for (const QPointer<QObject>& receiver : receivers) {
        if (receiver)
            QCoreApplication::sendPostedEvents(receiver, 0);
    }
}

void TarsivelImpl::releasePages() noexcept
{
    if (!pageStack)
        return;
    generalPage = nullptr;
    while (pageStack->count() > 0) {
        QWidget* pane = pageStack->widget(pageStack->count() - 1);
        pageStack->removeWidget(pane);
        delete pane;
    }
    try {
        // The list keeps no page pointer past its page.
        if (pageList)
            pageList->pageModel()->rebuild(pageStack);
    } catch (...) {
        // The list goes with the dialog's children, unread.
    }
}

void TarsivelImpl::populatePages()
{
    if (pageList->pageModel()->rowCount() > 0)
        return;
    try {
        QtPage* page = generalPageFactory ? generalPageFactory() : nullptr;
        if (!page)
            page = new GeneralPage;
        RefPointer<Page> hold(static_cast<Page*>(page));
        auto* pane = new PluginPagePane(this, page);
        pageStack->addWidget(pane);
        pane->setState(false, true, false);
        generalPage = page;
        page->attach(pane->container());
        if (auto* object = dynamic_cast<QObject*>(page)) {
            connectIfPresent(object, SIGNAL(dataTypeChanged(const vq::variable::Configuration*)), this,
                             SLOT(onDataTypeChanged(const vq::variable::Configuration*)));
            connectIfPresent(object, SIGNAL(variableTypeChanged(const vq::variable::Configuration*)), this,
                             SLOT(onVariableTypeChanged(const vq::variable::Configuration*)));
        }
        connect(pane, &PluginPagePane::messageStateChanged, this, &TarsivelImpl::onMessagePaneStateChanged);
        hold.reset();

        addPluginPages();
        pageList->pageModel()->rebuild(pageStack);
    } catch (...) {
        // No half-built stack: the next run builds the pages afresh.
        clearPages();
        throw;
    }
}

void TarsivelImpl::addPluginPages()
{
    if (!g_application)
        return;
    static const vq::qel::WChar pageIid[] = u"vq.variable.dialog.Page";
    for (const RefPointer<Plugin>& plugin : g_application->plugins) {
        if (!plugin)
            continue;
        try {
            const auto& entries = plugin->getInterfaces(pageIid);
            for (PluginInterface* entry : entries) {
                if (plugin->isZVPlugin() != 0)
                    continue;
                if (!entry || entry->interfaceId != PageInterfaceNumber || !entry->object)
                    continue;
                // Only a real page is shown; anything else offered under the id is skipped.
                auto* page = dynamic_cast<QtPage*>(entry->object);
                if (!page)
                    continue;
                std::unique_ptr<PluginPagePane> pane;
                {
                    RefPointer<Page> hold(static_cast<Page*>(page));
                    pane.reset(new PluginPagePane(this, page));
                }
                // A page whose attach throws goes with its pane and reference.
                page->attach(pane->container());
                connect(pane.get(), &PagePane::pageStateChanged, this, &TarsivelImpl::pageStateChanged);
                connect(pane.get(), &PluginPagePane::messageStateChanged, this,
                        &TarsivelImpl::onMessagePaneStateChanged);
                pageStack->addWidget(pane.get());
                pane.release();
            }
        } catch (...) {
            // The rest of this plug-in is skipped; the next one still contributes.
        }
    }
}

void TarsivelImpl::activatePage(int index)
{
    PluginPagePane* pane = paneAt(index);
    if (!pane || !workingCopy)
        return;
    pane->removeMessage(-1);
    PageListModel* model = pageList->pageModel();
    const bool canToggle = model->canToggleMask.test(index);
    const bool active = model->activeMask.test(index);
    pane->setState(canToggle, active, workingCopy->isReadOnly());
    const int previous = pageStack->currentIndex();
    pageStack->setCurrentIndex(index);

    Page* page = pane->container()->page();
    const bool enabled = !pane->testAttribute(Qt::WA_ForceDisabled);
    struct Restore {
        PluginPagePane* pane;
        bool enabled;
        ~Restore() { pane->setEnabled(enabled); }
    } restore{pane, enabled};
    pane->setEnabled(false);
    try {
        page->load(workingCopy.get());
    } catch (...) {
        // A page that could not load may hold another run's values: it is not
        // shown, so OK cannot save it; the page it was to replace stays.
        // Nor may what it posted while loading hold OK and the list.
        pane->removeMessage(-1);
        pageStack->setCurrentIndex(previous);
        throw;
    }

    helpButton->setEnabled((canToggle || active) && page->hasHelp());
}

int TarsivelImpl::switchPage(int newIndex, int oldIndex)
{
    if (newIndex == oldIndex)
        return 0;
    struct Switching {
        bool& flag;
        explicit Switching(bool& target) : flag(target) { flag = true; }
        ~Switching() { flag = false; }
    } switching(switchingPage);

    if (oldIndex >= 0 && isVisible()) {
        PluginPagePane* pane = paneAt(oldIndex);
        if (pane && pane->isPageEnabled() && workingCopy) {
            try {
                pane->container()->page()->save(workingCopy.get(), true);
                const int code = workingCopy->getLastError();
                if (code != 0)
                    throw vq::qel::zt::ZTErrorException(code);
            } catch (const vq::qel::exception::Exception& e) {
                prompt::critical(this, QObject::tr("Error"), fromAnsi(e.what()));
                return -1;
            }
        }
    }
    // A run ended inside the save (a teardown from its loop) loads nothing more.
    if (newIndex >= 0 && !runEnded())
        activatePage(newIndex);
    return 0;
}

void TarsivelImpl::pageChanged(const QModelIndex& current, const QModelIndex&)
{
    PageListModel* model = pageList->pageModel();
    TSV_GUARDED({
        // A click still queued when the run ended switches nothing.
        if (!runEnded() && model->flags(current).testFlag(Qt::ItemIsEnabled)) {
            if (switchPage(current.row(), pageStack->currentIndex()) != -1)
                return;
        }
    })
    // The list always marks the page that is shown, also after a failure.
    TSV_GUARDED({
        if (pageList->currentIndex().row() != pageStack->currentIndex())
            pageList->setCurrentIndex(model->index(pageStack->currentIndex(), 0));
    })
}

void TarsivelImpl::pageStateChanged(bool on)
{
    TSV_GUARDED(doPageStateChanged(on))
}

void TarsivelImpl::doPageStateChanged(bool on)
{
    PluginPagePane* pane = paneAt(pageStack->currentIndex());
    if (!pane)
        return;
    Page* page = pane->container()->page();

    // A refused toggle is undone whole: box and container go back together,
    // so leaving the page cannot save it as enabled.
    auto undo = [pane, on]() {
        QCheckBox* box = pane->checkBox();
        box->blockSignals(true);
        unblockSignalsGuard boxGuard(box);
        QWidget* container = pane->container();
        container->blockSignals(true);
        unblockSignalsGuard containerGuard(container);
        box->setChecked(!on);
        container->setEnabled(!on);
    };

    // A click that came after the ending changes nothing.
    if (runEnded() || !workingCopy) {
        undo();
        return;
    }
    // Whatever fails before the switch is undone whole leaves the box as it was:
    // a switch shown off over a working copy that still holds its features
    // would commit them on OK.
    try {
        Configuration* copy = nullptr;
        workingCopy->createWorkingCopy(&copy);
        RefPointer<Configuration> trial = RefPointer<Configuration>::adopt(copy);
        if (!trial) {
            undo();
            prompt::critical(this, tr("Error"), tr("Invalid variable configuration."));
            return;
        }

        FeatureRegistry* registry = featureRegistry();
        int code = 0;
        QString unknown;
        for (const vq::qel::WString& name : page->pageFeatures()) {
            Feature* feature = registry ? registry->findFeature(name.c_str()) : nullptr;
            if (!feature) {
                unknown = fromWide(name);
                break;
            }
            if (on)
                trial->addFeature(feature);
            else
                trial->removeFeature(feature);
            code = trial->getLastError();
            if (code != 0)
                break;
        }
        if (!unknown.isEmpty() || code != 0) {
            trial.reset();
            if (code != 0) {
                if (g_application)
                    g_application->showHostError(code);
            } else {
                prompt::critical(this, tr("Error"), tr("Unknown property group: %1").arg(unknown));
            }
            undo();
            return;
        }

        // The host accepted the toggle. Whatever fails from here undoes it whole,
        // as a refusal would: no page may stay switched on without having loaded,
        // and no row may keep a half-computed state.
        PageListModel* model = pageList->pageModel();
        const PageMask canToggleBefore = model->canToggleMask;
        const PageMask activeBefore = model->activeMask;
        const PageMask savedCanToggleBefore = model->savedCanToggleMask;
        const PageMask savedActiveBefore = model->savedActiveMask;
        auto undoWhole = [&]() {
            trial.reset();
            model->canToggleMask = canToggleBefore;
            model->activeMask = activeBefore;
            model->savedCanToggleMask = savedCanToggleBefore;
            model->savedActiveMask = savedActiveBefore;
            model->notifyAllRows();
            undo();
            // What the page posted while it was on goes with the switch: no
            // message of it may hold OK or the list.
            pane->removeMessage(-1);
        };
        // The names of the page's features that the working copy still holds.
        auto featuresKept = [this, registry](Page* switched) {
            QStringList names;
            for (const vq::qel::WString& name : switched->pageFeatures()) {
                Feature* feature = registry ? registry->findFeature(name.c_str()) : nullptr;
                if (!feature)
                    continue;
                for (Feature* present : workingCopy->getFeatures()) {
                    if (present == feature || (present && present->getName() == feature->getName())) {
                        names << fromWide(name);
                        break;
                    }
                }
            }
            return names;
        };
        int saveCode = 0;
        QStringList kept;
        try {
            pageList->recomputePageStates(trial.get());
            trial.reset();

            if (on) {
                page->load(workingCopy.get());
                return;
            }
            pane->removeMessage(-1);
            try {
                page->save(workingCopy.get(), false);
            } catch (const exception::InvalidConfiguration&) {
            } catch (const exception::UserError&) {
            }
            saveCode = workingCopy->getLastError();
            // The last error tells only of the page's last operation: a feature
            // refused before it is seen in the working copy itself.
            if (saveCode == 0)
                kept = featuresKept(page);
        } catch (...) {
            undoWhole();
            throw;
        }
        // A page the host would not switch off stays on: its features are still
        // in the working copy, and OK must not commit them under a switch shown off.
        if (saveCode != 0 || !kept.isEmpty()) {
            undoWhole();
            if (saveCode == 0)
                prompt::critical(this, tr("Error"),
                                 tr("The page could not be switched off: the variable still has %1.")
                                     .arg(kept.join(QStringLiteral(", "))));
            else if (g_application)
                g_application->showHostError(saveCode);
        }
    } catch (...) {
        undo();
        throw;
    }
}

void TarsivelImpl::onVariableTypeChanged(const Configuration* conf)
{
    if (switchingPage || initialising || runEnded())
        return;
    TSV_GUARDED(pageList->recomputePageStates(const_cast<Configuration*>(conf)))
}

void TarsivelImpl::onDataTypeChanged(const Configuration* conf)
{
    // After the ending (a page's choice made in a loop that outlived the run)
    // nothing is told and nothing recomputed.
    if (switchingPage || initialising || runEnded())
        return;
    TSV_GUARDED({
        pageList->recomputePageStates(const_cast<Configuration*>(conf));
        _DataTypeChangedEventImpl event(conf);
        // A listener that ends the run ends this telling as well.
        eventManagerImpl->fireEvent(&event, [this] { return runEnded(); });
    })
}

void TarsivelImpl::onMessagePaneStateChanged(bool hasErrors)
{
    TSV_GUARDED({
        okButton->setEnabled(!hasErrors);
        if (hasErrors)
            pageList->restrictToPage(pageStack->currentIndex());
        else
            pageList->pageModel()->liftHold();
    })
}

void TarsivelImpl::accept()
{
    TSV_GUARDED(doAccept())
}

void TarsivelImpl::doAccept()
{
    // One ending per run: OK once the ending is told (or while it is) does
    // nothing, nor before the run is shown: it could not commit what it told.
    if (runEnded() || !isVisible())
        return;
    if (switchPage(-1, pageStack->currentIndex()) != 0)
        return;
    // A teardown asked for while the page saved has cancelled the run already.
    if (runEnded())
        return;
    {
        _DialogOKEventImpl event(workingCopy.get());
        // From the first listener that hears OK the run is accepted and commits:
        // a listener that throws, or one that asks for a teardown, cannot turn it
        // into a Cancel that the others would hear as a second ending. Telling
        // needs no memory, so every listener hears OK before anything can fail.
        ending = Ending::Accepted;
        try {
            eventManagerImpl->fireEvent(&event);
        } catch (const std::exception& e) {
            reportError(e.what());
        } catch (...) {
            reportError("Unexpected error.");
        }
    }
    QDialog::accept();
}

void TarsivelImpl::reject()
{
    // A Cancel from a loop run while OK is told leaves the run accepted.
    if (ending == Ending::Accepted)
        return;
    if (inRun && ending == Ending::None)
        fireCancelled();
    QDialog::reject();
}

int TarsivelImpl::postMessage(Page* page, const QString& text, int kind)
{
    PluginPagePane* pane = paneAt(pageStack->currentIndex());
    if (!pane)
        return -1;
    if (pageStack->currentIndex() != 0 && page != pane->container()->page())
        return -1;
    return pane->messages()->addMessage(text, kind);
}

void TarsivelImpl::removeMessage(Page* page, int id)
{
    PluginPagePane* pane = paneAt(pageStack->currentIndex());
    if (!pane)
        return;
    if (pageStack->currentIndex() != 0 && page != pane->container()->page())
        return;
    pane->removeMessage(id);
}

void TarsivelImpl::customEvent(QEvent* event)
{
    if (auto* destroy = dynamic_cast<DestroyEvent*>(event)) {
        // Delivered inside a loop begun after the teardown was asked (a page's
        // own box): that loop and the code that opened it still stand on the
        // dialog's widgets. End it; the teardown asks again once it returned.
        if (QThread::currentThread()->loopLevel() > destroy->level) {
            endWindows();
            if (destroy->refused)
                *destroy->refused = true;
            return;
        }
        vq::qel::osdep::Event* done = destroy->done;
        delete this;
        if (done) {
            try {
                done->set();
            } catch (...) {
            }
        }
    }
}

void TarsivelImpl::keyReleaseEvent(QKeyEvent* event)
{
    if (isHelpKey(event->key())) {
        // Released while no run is in progress (still queued from one that
        // ended): no run asked for it.
        if (runEnded()) {
            event->accept();
            return;
        }
        // Asked for later: help may open a box, which must not run inside
        // the key's delivery. The request is this run's only.
        TSV_GUARDED({
            const quint64 run = runNumber;
            QMetaObject::invokeMethod(
                this,
                [this, run] {
                    if (run == runNumber)
                        onHelpRequested();
                },
                Qt::QueuedConnection);
        })
        event->accept();
        return;
    }
    event->ignore();
}

void TarsivelImpl::noteDelivery() noexcept
{
    const QThread* thread = QThread::currentThread();
    const int level = thread ? thread->loopLevel() : 0;
    if (hostFloor < 0 || level < hostFloor || (level > hostFloor && !floorDelivered)) {
        hostFloor = level;
        floorDelivered = true;
    } else if (level == hostFloor) {
        floorDelivered = true;
    }
}

int TarsivelImpl::hostLoopLevel(int ceiling) const
{
    return hostFloor < 0 ? ceiling : std::min(ceiling, hostFloor);
}

bool TarsivelImpl::eventFilter(QObject* watched, QEvent* event)
{
    // Outside a run, any code (a page's too) runs only from an event that a
    // loop delivers: the lowest such loop is the host's.
    if (!executing && isDispatched(event))
        noteDelivery();
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType())
        noteShown(static_cast<QWidget*>(watched));
    if (event->type() == QEvent::KeyRelease && watched != this) {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (widget && widget->window() == this && isHelpKey(key->key())) {
            keyReleaseEvent(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// Whether `window` is a window of its own over `dialog` (its parent chain
// reaches the dialog).
bool isOver(const QWidget* window, const QWidget* dialog)
{
    if (!window || window == dialog || !window->isWindow())
        return false;
    for (const QWidget* parent = window->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent == dialog)
            return true;
    }
    return false;
}

// Rejects a dialog, closes any other window; one that stays shown (it
// refused, or a page's slot on the ending threw) is hidden, which ends its
// loop too.
void endWindow(QWidget* window) noexcept
{
    QPointer<QWidget> guard;
    try {
        guard = window;
    } catch (...) {
        // Unguarded, the window is ended but not looked at again.
    }
    try {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    } catch (...) {
    }
    try {
        if (guard && guard->isVisible())
            guard->hide();
    } catch (...) {
    }
}

} // namespace

void TarsivelImpl::noteShown(QWidget* window)
{
    if (!isOver(window, this))
        return;
    try {
        // Once the teardown has ended the windows over the dialog, one that a
        // page opens afterwards ends too, as soon as its loop runs (ending it
        // while it is being shown would leave its loop without an end).
        if (endingWindows && qobject_cast<QDialog*>(window))
            QMetaObject::invokeMethod(window, "reject", Qt::QueuedConnection);
        else if (endingWindows && window->windowType() == Qt::Popup)
            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
        const int level = QThread::currentThread()->loopLevel();
        shownWindows.erase(std::remove_if(shownWindows.begin(), shownWindows.end(),
                                          [window](const ShownWindow& shown) {
                                              return !shown.window || !shown.window->isVisible()
                                                     || shown.window == window;
                                          }),
                           shownWindows.end());
        shownWindows.push_back(ShownWindow{window, level});
    } catch (...) {
        // Unrecorded, the window counts as opened where the teardown is asked.
    }
}

int TarsivelImpl::lowestWindowLevel(int ceiling) const
{
    int lowest = ceiling;
    // Only a modal window runs a loop of its own (a box's exec); one shown
    // without it holds nobody's code on the stack.
    for (const ShownWindow& shown : shownWindows) {
        if (shown.window && shown.window->isVisible() && shown.window->isModal() && isOver(shown.window, this))
            lowest = std::min(lowest, shown.level);
    }
    return lowest;
}

void TarsivelImpl::endWindows() noexcept
{
    endingWindows = true;
    // Popups first, topmost first: a menu's loop ends as it closes, and one
    // over a box closes before the box.
    for (int closed = 0; closed < 64; ++closed) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup || !isOver(popup, this))
            break;
        endWindow(popup);
    }
    // Looked for afresh after each, and without memory of our own: a page's
    // slot on one ending may close or delete others, and a refused allocation
    // must not leave a box waiting for an answer.
    for (int ended = 0; ended < 64; ++ended) {
        QDialog* next = nullptr;
        try {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* shown = qobject_cast<QDialog*>(window);
                if (shown && shown->isVisible() && isOver(shown, this)) {
                    next = shown;
                    break;
                }
            }
        } catch (...) {
            // Nothing could be listed: the windows are waited for instead.
            return;
        }
        if (!next)
            return;
        endWindow(next);
    }
}

void TarsivelImpl::onHelpRequested()
{
    // Help asked for as the run ended (F1 released with Cancel) is not shown.
    if (runEnded())
        return;
    TSV_GUARDED({
        PluginPagePane* pane = paneAt(pageStack->currentIndex());
        Page* page = pane ? pane->container()->page() : nullptr;
        if (!page || !page->showHelp())
            prompt::critical(this, tr("Error"), tr("Could not display help for page."));
    })
}

int TarsivelImpl::showHelp(const char* topic, const char* helpFile)
{
    ZTHelper* h = helper();
    if (!h)
        return -1;
    if (!h->isRuntimeHost())
        return h->showHelp(topic, helpFile);
    QString folder = hostProgramFolder();
    enterSubfolder(folder, QStringLiteral("help"));
    if (g_application)
        enterSubfolder(folder, fromAnsi(toAnsi(g_application->helpSubfolder).constData()));
    const QString path = QDir::toNativeSeparators(folder + QLatin1Char('/') + fromAnsi(helpFile));
    return h->showHelp(topic, toAnsi(path).constData());
}

} // namespace dialog
} // namespace variable
} // namespace vq
