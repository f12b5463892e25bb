// One point of the sweep: the dialog run as a host runs it (the library
// loaded by its exports, ShowTarsivel, a rename and a page switched off, OK,
// DestroyTarsivel, unload, the application destroyed last) with one failure
// injected, then checked.
#include "FailingNew.h"
#include "Sweep.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "objects/Census.h"
#include "objects/HostModel.h"
#include "win/codepage.h"
#include "win/compare.h"
#include "win/error.h"
#include "win/memory.h"
#include "ztrt_test.h"

namespace vv = vq::variable;

namespace sweep {

const std::vector<Kind>& failureKinds()
{
    static const std::vector<Kind> kinds = {Kind::New,     Kind::TaskMem,    Kind::HostOp,
                                            Kind::Runtime, Kind::Conversion, Kind::Compare};
    return kinds;
}

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::None: return "none";
    case Kind::New: return "new";
    case Kind::TaskMem: return "taskmem";
    case Kind::HostOp: return "hostop";
    case Kind::Runtime: return "runtime";
    case Kind::Conversion: return "conversion";
    case Kind::Compare: return "compare";
    }
    return "?";
}

bool kindFromName(const std::string& name, Kind* kind)
{
    for (Kind k : {Kind::None, Kind::New, Kind::TaskMem, Kind::HostOp, Kind::Runtime, Kind::Conversion,
                   Kind::Compare}) {
        if (name == kindName(k)) {
            *kind = k;
            return true;
        }
    }
    return false;
}

namespace {

using ShowFunction = bool (*)(win::IUnknown* host, vv::Configuration* source, vv::FeatureRegistry* registry,
                              vv::ZTHelper* helper, bool readOnly);
using DestroyFunction = void (*)();

const char kDialogClass[] = "vq::variable::dialog::TarsivelImpl";
const char kPageListClass[] = "vq::variable::dialog::PageList";
const char kPluginPaneClass[] = "vq::variable::dialog::PluginPagePane";
// The error of a host configuration operation that the sample model has a text for.
const int kHostRefused = static_cast<int>(0x8BBB0200u);
const char kNewName[] = "SweepRenamed";
// The plug-in page switched off, and the feature that leaves with it.
const char kPage[] = "Logging";

// Where the run is, for a crash report: a crash after "unload" is the host's
// application calling into the unloaded library.
const char* volatile g_phase = "start";

void phase(const char* name)
{
    g_phase = name;
    std::fprintf(stderr, "sweep: phase %s\n", name);
    std::fflush(stderr);
}

#if !defined(__SANITIZE_ADDRESS__)
// The sanitizers report crashes with a stack; without them a crash still
// names its phase and the raw frames.
void onCrash(int signal)
{
    const char* name = g_phase;
    char line[160];
    const int length = std::snprintf(line, sizeof line, "sweep: CRASH signal %d in phase %s\n", signal, name);
    if (length > 0)
        (void)!write(STDERR_FILENO, line, static_cast<size_t>(length));
    void* frames[32];
    backtrace_symbols_fd(frames, backtrace(frames, 32), STDERR_FILENO);
    ::signal(signal, SIG_DFL);
    raise(signal);
}
#endif

void installCrashReport()
{
#if !defined(__SANITIZE_ADDRESS__)
    for (int s : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        ::signal(s, onCrash);
#endif
}

// The address range of a loaded module's segments.
struct ModuleRange {
    std::uintptr_t base = 0;
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
};

int visitModule(dl_phdr_info* info, size_t, void* data)
{
    auto* range = static_cast<ModuleRange*>(data);
    if (info->dlpi_addr != range->base)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        range->low = std::min<std::uintptr_t>(range->low, info->dlpi_addr + segment.p_vaddr);
        range->high = std::max<std::uintptr_t>(range->high, info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
    }
    return 1;
}

ModuleRange moduleRange(void* module)
{
    ModuleRange range;
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return range;
    range.base = map->l_addr;
    dl_iterate_phdr(visitModule, &range);
    return range;
}

// How many events of each kind the process has seen.
struct Counts {
    long long value[7] = {};
    long long& operator[](Kind kind) { return value[static_cast<int>(kind)]; }
    long long operator[](Kind kind) const { return value[static_cast<int>(kind)]; }
};

Counts countsNow(const tsvhost::HostState& state)
{
    Counts c;
    c[Kind::New] = sweep::failing_new::count();
    c[Kind::TaskMem] = static_cast<long long>(win::taskMemRequestCount());
    c[Kind::HostOp] = state.operationCount();
    c[Kind::Runtime] = ztrtTest_calls();
    c[Kind::Conversion] = win::conversionCallCount();
    c[Kind::Compare] = win::compareCallCount();
    return c;
}

void arm(Kind kind, long n, tsvhost::HostState& state)
{
    switch (kind) {
    case Kind::None: break;
    case Kind::New: sweep::failing_new::failNth(n); break;
    case Kind::TaskMem: win::taskMemFailNth(static_cast<unsigned>(n)); break;
    case Kind::HostOp: {
        tsvhost::Injection injection;
        injection.code = kHostRefused;
        injection.skip = static_cast<int>(n - 1);
        state.inject(injection);
        break;
    }
    case Kind::Runtime: ztrtTest_failCall(n, ZTRT_ERR_MEMORY, 0); break;
    case Kind::Conversion: win::failConversionCall(static_cast<unsigned>(n), win::ERROR_NO_UNICODE_TRANSLATION); break;
    case Kind::Compare: win::failCompareCall(static_cast<unsigned>(n), win::ERROR_INVALID_PARAMETER); break;
    }
}

void disarm(tsvhost::HostState& state)
{
    sweep::failing_new::failNth(0);
    win::taskMemClearFailure();
    state.clearInjections();
    ztrtTest_failCall(0, 0, 0);
    win::clearConversionFailure();
    win::clearCompareFailure();
}

// What the stand-ins have handed out and not yet taken back.
struct Live {
    std::vector<std::pair<const char*, long long>> values;

    static Live now()
    {
        return Live{{{"taskMemBlocks", static_cast<long long>(win::taskMemLiveBlocks())},
                     {"bstrs", static_cast<long long>(win::bstrLiveCount())},
                     {"localBlocks", static_cast<long long>(win::localMemLiveBlocks())},
                     {"runtimePtrs", ztrtTest_livePtrs()},
                     {"runtimeHandles", ztrtTest_liveHandles()},
                     {"runtimePaths", ztrtTest_livePaths()},
                     {"runtimeVariants", ztrtTest_liveVariants()},
                     {"runtimeBadFrees", ztrtTest_badFrees()},
                     {"cinterfaceOpen", ztrtTest_cinterfaceOpen()}}};
    }

    // "name before->after" for every value that moved.
    QStringList differences(const Live& after) const
    {
        QStringList out;
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i].second != after.values[i].second)
                out << QStringLiteral("%1 %2->%3")
                           .arg(QLatin1String(values[i].first))
                           .arg(values[i].second)
                           .arg(after.values[i].second);
        return out;
    }
};

// Drives the modal dialog from outside as a user would: renames the variable,
// switches the plug-in page off, presses OK (Cancel after refused OKs); every
// other modal window gets its default answer, a file dialog is cancelled.
class Driver : public QObject {
public:
    explicit Driver(const QString& oldName) : oldName_(oldName)
    {
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(10);
        clock_.start();
    }

    void stop() { timer_.stop(); }

    bool renamed = false;
    bool switchedOff = false;
    int answered = 0;
    int okPresses = 0;
    int cancelPresses = 0;
    QStringList notes;

private:
    static bool isMainDialog(QWidget* w) { return w->inherits(kDialogClass); }

    // Acts from a posted call, not from the timer's own call: an action may
    // open a modal window, and a timer does not fire again while its own
    // handler runs, so nobody would be left to answer that window.
    void post(bool* busy, const std::function<void()>& action)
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

    void tick()
    {
        if (clock_.elapsed() > 30000) {
            std::printf("SWEEP-HANG the dialog did not close within 30 s\n");
            std::fflush(stdout);
            _exit(5);
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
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
        if (acting_)
            return;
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
        switch (step_++) {
        case 0: post(&acting_, [this] { if (dialog_) rename(); }); break;
        case 1: post(&acting_, [this] { if (dialog_) selectPage(); }); break;
        case 2: post(&acting_, [this] { if (dialog_) switchOff(); }); break;
        default: post(&acting_, [this] { if (dialog_) finish(); }); break;
        }
    }

    void rename()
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

    void selectPage()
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

    void switchOff()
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

    // The page's own switch, not a box of the same name on a page.
    static bool insidePluginPane(QWidget* w)
    {
        return w->parentWidget() && w->parentWidget()->inherits(kPluginPaneClass);
    }

    void finish()
    {
        wait_ = 3;
        // OK may be refused (a page that cannot save keeps the dialog open): then give up with Cancel.
        if (okPresses < 3) {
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

    bool press(QDialogButtonBox::ButtonRole role)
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

    void answer(QWidget* modal)
    {
        ++answered;
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            notes << QStringLiteral("file dialog cancelled");
            files->reject();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            notes << QStringLiteral("message \"%1\"").arg(box->text().left(120));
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
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->accept();
        else
            modal->close();
    }

    QTimer timer_;
    QElapsedTimer clock_;
    QString oldName_;
    QPointer<QWidget> dialog_;
    int step_ = 0;
    int wait_ = 0;
    bool acting_ = false;
    bool answering_ = false;
};

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// What the run left in the application: the widgets without a parent among
// those it made (the rest hang below them), with how many widgets each
// holds, and new children of the application.
QStringList leftInApplication(const QSet<QWidget*>& widgetsBefore, const QSet<QObject*>& childrenBefore)
{
    QMap<QString, int> roots;
    for (QWidget* w : QApplication::allWidgets()) {
        if (widgetsBefore.contains(w) || w->parentWidget())
            continue;
        const QString name = QLatin1String(w->metaObject()->className());
        roots[name] += 1 + static_cast<int>(w->findChildren<QWidget*>().size());
    }
    QStringList left;
    for (auto it = roots.cbegin(); it != roots.cend(); ++it)
        left << QStringLiteral("widget %1 (%2 in all)").arg(it.key()).arg(it.value());
    // Qt makes its gesture manager the first time a widget asks for gestures; it is Qt's own.
    for (QObject* o : qApp->children())
        if (!childrenBefore.contains(o) && qstrcmp(o->metaObject()->className(), "QGestureManager") != 0)
            left << QStringLiteral("object %1").arg(QLatin1String(o->metaObject()->className()));
    return left;
}

// Equal but for what the user's changes touch: the name, the features and the
// feature's default values.
bool sameBesides(QJsonObject a, QJsonObject b)
{
    for (const char* key : {"name", "features", "defaults"}) {
        a.remove(QLatin1String(key));
        b.remove(QLatin1String(key));
    }
    return a == b;
}

void setUpEnvironment(std::string* runtimeFolder)
{
    // The program stands for the host executable; the runtime it links plays
    // that part for the host functions.
    setenv("TSV_HOST_EXECUTABLE_MODULE", "libztrt.so", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (!xdg || !*xdg) {
        std::string folder = (std::filesystem::temp_directory_path() / "tsv-sweep-XXXXXX").string();
        if (mkdtemp(folder.data())) {
            *runtimeFolder = folder;
            setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        }
    }
}

} // namespace

int runPoint(const PointOptions& options, int& argc, char** argv)
{
    installCrashReport();
    std::string runtimeFolder;
    setUpEnvironment(&runtimeFolder);
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder()
        {
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
    } removeFolder{runtimeFolder};

    auto app = std::make_unique<QApplication>(argc, argv);
    // Counted before the host's objects are made and after they are gone: what
    // a configuration holds changes with what was committed.
    const Live liveBefore = Live::now();
    QString error;
    std::unique_ptr<tsvhost::HostModel> model =
        tsvhost::HostModel::fromFile(QString::fromStdString(options.model), &error);
    if (!model) {
        std::fprintf(stderr, "sweep: %s\n", qPrintable(error));
        return 2;
    }
    tsvhost::ConfigurationImpl* source =
        model->makeConfiguration(QString::fromStdString(options.configuration), &error);
    if (!source) {
        std::fprintf(stderr, "sweep: %s\n", qPrintable(error));
        return 2;
    }
    const QString resources = QString::fromStdString(options.resources);
    tsvhost::HostHelper* helper = model->makeHelper(resources);
    tsvhost::DialogHost* host = model->makeDialogHost(resources);
    const QJsonObject original = source->toJson();
    QJsonObject reference;
    if (!options.referenceFile.empty()) {
        QFile file(QString::fromStdString(options.referenceFile));
        if (file.open(QIODevice::ReadOnly))
            reference = QJsonDocument::fromJson(file.readAll()).object();
    }

    void* module = dlopen(options.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "sweep: cannot load %s: %s\n", options.library.c_str(), dlerror());
        return 3;
    }
    auto show = reinterpret_cast<ShowFunction>(dlsym(module, "ShowTarsivel"));
    auto destroy = reinterpret_cast<DestroyFunction>(dlsym(module, "DestroyTarsivel"));
    if (!show || !destroy) {
        std::fprintf(stderr, "sweep: %s lacks the entry points\n", options.library.c_str());
        return 3;
    }
    const ModuleRange range = moduleRange(module);
    sweep::failing_new::setCallerRange(range.low, range.high);

    QSet<QWidget*> widgetsBefore;
    for (QWidget* w : QApplication::allWidgets())
        widgetsBefore.insert(w);
    QSet<QObject*> childrenBefore;
    for (QObject* o : qApp->children())
        childrenBefore.insert(o);
    tsvhost::HostState& state = model->state();

    auto driver = std::make_unique<Driver>(original.value(QStringLiteral("name")).toString());
    const Counts start = countsNow(state);
    arm(options.kind, options.n, state);
    phase("show");
    bool result = false;
    QStringList exceptions;
    try {
        result = show(host, source, model->registry(), helper, false);
    } catch (const std::exception& e) {
        exceptions << QStringLiteral("ShowTarsivel: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        exceptions << QStringLiteral("ShowTarsivel: unknown exception");
    }
    driver->stop();
    phase("destroy");
    try {
        destroy();
    } catch (const std::exception& e) {
        exceptions << QStringLiteral("DestroyTarsivel: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        exceptions << QStringLiteral("DestroyTarsivel: unknown exception");
    }
    const QStringList left = leftInApplication(widgetsBefore, childrenBefore);
    // The refused allocation's frames in the library, as offsets into it
    // (it is unloaded before they are reported).
    QStringList site;
    void* frames[24];
    const int depth = sweep::failing_new::refusedStack(frames, 24);
    for (int i = 0; i < depth && site.size() < 8; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        if (address >= range.low && address < range.high)
            site << QStringLiteral("0x%1").arg(address - 1 - range.base, 0, 16);
    }
    bool leaked = false;
#if defined(__SANITIZE_ADDRESS__)
    // Checked while the library is still loaded, so that the report names its code.
    phase("leak-check");
    leaked = __lsan_do_recoverable_leak_check() != 0;
#endif
    phase("unload");
    if (!options.keepLoaded && dlclose(module) != 0)
        exceptions << QStringLiteral("dlclose: %1").arg(QString::fromLocal8Bit(dlerror()));
    sweep::failing_new::setCallerRange(0, 0);
    const Counts end = countsNow(state);
    disarm(state);
    phase("check");
    const QJsonObject final = source->toJson();
    const bool told = driver->answered > 0 || driver->okPresses > 1 || driver->notes.contains(QStringLiteral("OK disabled"));
    const QString notes = driver->notes.join(QStringLiteral("; "));
    const bool renamed = driver->renamed;
    const bool switchedOff = driver->switchedOff;
    driver.reset();
    const QStringList operations = state.operations(); // the state goes with the model
    host->Release();
    helper->release();
    source->release();
    model.reset();
    QStringList counters = liveBefore.differences(Live::now());
    if (tsvhost::Census::liveTotal() != 0 || tsvhost::Census::overReleases() != 0)
        counters << QStringLiteral("host objects: %1").arg(tsvhost::Census::report().simplified());

    // What the user got to set decides what a commit must hold: a change the
    // dialog refused (and said so) is not the user's any more.
    QString commit;
    const bool named = final.value(QStringLiteral("name")).toString()
        == (renamed ? QString::fromLatin1(kNewName) : original.value(QStringLiteral("name")).toString());
    const bool hasFeature =
        final.value(QStringLiteral("features")).toArray().contains(QJsonValue(QLatin1String(kPage)));
    if (final == original)
        commit = QStringLiteral("untouched");
    else if (renamed && switchedOff && !reference.isEmpty())
        commit = final == reference ? QStringLiteral("whole") : QStringLiteral("partial");
    else
        commit = named && hasFeature != switchedOff && sameBesides(final, original)
            ? QStringLiteral("whole")
            : QStringLiteral("partial");
    // Which parts of the source are not as they should be, for the report.
    QStringList differs;
    if (commit == QLatin1String("partial")) {
        const QJsonObject& expected = renamed && switchedOff && !reference.isEmpty() ? reference : original;
        for (const QString& key : final.keys()) {
            if (final.value(key) == expected.value(key))
                continue;
            if (&expected == &original
                && ((key == QLatin1String("name") && named)
                    || (key == QLatin1String("features") && hasFeature != switchedOff)
                    || key == QLatin1String("defaults")))
                continue;
            differs << key;
        }
    }
    const bool changed = renamed || switchedOff;
    // A run commits all the user set and reports success, or reports failure
    // with the source untouched; anything between is a fault.
    QStringList faults;
    if (!exceptions.isEmpty())
        faults << QStringLiteral("exception");
    if (commit == QLatin1String("partial") || (result && commit == QLatin1String("untouched") && changed)
        || (!result && commit != QLatin1String("untouched")))
        faults << QStringLiteral("partial");
    if (!left.isEmpty())
        faults << QStringLiteral("left");
    if (!counters.isEmpty())
        faults << QStringLiteral("counters");
    if (leaked)
        faults << QStringLiteral("leak");
    QString outcome;
    if (!faults.isEmpty())
        outcome = faults.front();
    else if (!result)
        outcome = QStringLiteral("refused");
    else if (told)
        outcome = QStringLiteral("committed");
    else
        // Success with all the user could set, but the dialog lacked a page or
        // a control and said nothing: noted, not a fault of the commit.
        outcome = renamed && switchedOff ? QStringLiteral("unaffected") : QStringLiteral("degraded");

    const long long seen = end[options.kind] - start[options.kind];
    std::printf("SWEEP kind=%s n=%ld fired=%d result=%s commit=%s told=%d renamed=%d switched=%d outcome=%s faults=%s\n",
                kindName(options.kind), options.n, options.kind != Kind::None && seen >= options.n ? 1 : 0,
                result ? "true" : "false", qPrintable(commit), told ? 1 : 0, renamed ? 1 : 0, switchedOff ? 1 : 0,
                qPrintable(outcome), faults.isEmpty() ? "-" : qPrintable(faults.join(QLatin1Char(','))));
    std::printf("SWEEP-COUNTS");
    for (Kind k : failureKinds())
        std::printf(" %s=%lld", kindName(k), end[k] - start[k]);
    std::printf("\n");
    std::printf("SWEEP-SOURCE %s\n", qPrintable(compact(final)));
    if (!notes.isEmpty())
        std::printf("SWEEP-NOTES %s\n", qPrintable(notes));
    // What the dialog asked of the host, in order: where a partial commit went wrong.
    std::printf("SWEEP-OPERATIONS %s\n", qPrintable(operations.join(QStringLiteral("; "))));
    if (!site.isEmpty())
        std::printf("SWEEP-SITE %s %s\n", options.library.c_str(), qPrintable(site.join(QLatin1Char(' '))));
    if (!differs.isEmpty())
        std::printf("SWEEP-DIFFERS %s\n", qPrintable(differs.join(QLatin1Char(' '))));
    for (const QString& e : exceptions)
        std::printf("SWEEP-EXCEPTION %s\n", qPrintable(e));
    if (!left.isEmpty())
        std::printf("SWEEP-LEFT %s\n", qPrintable(left.join(QStringLiteral(", "))));
    if (!counters.isEmpty())
        std::printf("SWEEP-COUNTERS %s\n", qPrintable(counters.join(QStringLiteral(", "))));
    std::fflush(stdout);

    // A host destroys its application after unloading the library: whatever
    // of the library is left in it runs now.
    phase("teardown");
    app.reset();
    phase("exit");
    return faults.isEmpty() ? 0 : 1;
}

} // namespace sweep
