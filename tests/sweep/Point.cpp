// One point of the sweep: the dialog run as a host runs it (the library
// loaded by its exports, ShowTarsivel driven through one scenario,
// DestroyTarsivel, unload, the application destroyed last) with one failure
// injected, then checked.
#include "Driver.h"
#include "FailingNew.h"
#include "Scenario.h"
#include "Sweep.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QtGlobal>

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
#include "objects/LibraryExports.h"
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

// Equal but for what the user's changes touch: the name, the features with
// their default values and the attributes the page saves for them, and the
// data type when the scenario chooses one.
bool sameBesides(QJsonObject a, QJsonObject b, bool dataType)
{
    for (const char* key : {"name", "features", "defaults", "attributes", "dataType"}) {
        if (!dataType && qstrcmp(key, "dataType") == 0)
            continue;
        a.remove(QLatin1String(key));
        b.remove(QLatin1String(key));
    }
    return a == b;
}

QJsonObject without(QJsonObject object, const char* key)
{
    object.remove(QLatin1String(key));
    return object;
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

// What Qt said that no run may make it say: an exception that reached its
// event loop, a modal loop entered twice.
QStringList g_qtExceptions;
QStringList g_qtRecursions;
QtMessageHandler g_previousHandler = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("exception thrown from an event handler")))
        g_qtExceptions << QStringLiteral("Qt: an exception reached an event loop (phase %1)")
                              .arg(QLatin1String(g_phase));
    if (message.contains(QLatin1String("Recursive call detected")))
        g_qtRecursions << QStringLiteral("%1 (phase %2)").arg(message.simplified(), QLatin1String(g_phase));
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The host's model with what the scenarios add: a fixed-point variable whose
// features all take its type, and the text of the program's error.
std::unique_ptr<tsvhost::HostModel> loadModel(const std::string& path, QString* error)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return nullptr;
    }
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray configurations = root.value(QStringLiteral("configurations")).toArray();
    bool present = false;
    for (const QJsonValue& c : configurations)
        present = present || c.toObject().value(QStringLiteral("id")).toString() == QLatin1String(kFixedPointConfiguration);
    if (!present) {
        configurations.append(QJsonObject{
            {QStringLiteral("id"), QLatin1String(kFixedPointConfiguration)},
            {QStringLiteral("name"), QStringLiteral("Position")},
            {QStringLiteral("attributeGroup"), QStringLiteral("Single Process")},
            {QStringLiteral("variableType"), QStringLiteral("vq.single")},
            {QStringLiteral("context"), QStringLiteral("Local")},
            {QStringLiteral("dataType"),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("fixedPoint")},
                         {QStringLiteral("signed"), true},
                         {QStringLiteral("wordLength"), 16},
                         {QStringLiteral("integerWordLength"), 8}}},
            {QStringLiteral("features"), QJsonArray{QStringLiteral("Logging")}},
            {QStringLiteral("flags"), QJsonObject{{QStringLiteral("Industrial:KVD"), false}}},
            {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("logging.enabled"), true}}}});
        root.insert(QStringLiteral("configurations"), configurations);
    }
    QJsonObject helper = root.value(QStringLiteral("helper")).toObject();
    QJsonObject texts = helper.value(QStringLiteral("errorTexts")).toObject();
    texts.insert(QStringLiteral("0x") + QString::number(static_cast<unsigned>(kProgramError), 16),
                 QString::fromUtf8(kProgramErrorText));
    helper.insert(QStringLiteral("errorTexts"), texts);
    root.insert(QStringLiteral("helper"), helper);
    return tsvhost::HostModel::fromJson(QJsonDocument(root).toJson(), error);
}

// The runtime's stand-in for the program's window: the driver plays it; the
// failure of a scenario that arms at the program's answer is armed after it.
struct ProgramHost {
    Driver* driver = nullptr;
    std::function<void()> answered;

    static void run(void* context)
    {
        auto* host = static_cast<ProgramHost*>(context);
        host->driver->runProgramWindow();
        if (host->answered)
            host->answered();
    }
};

} // namespace

int runPoint(const PointOptions& options, int& argc, char** argv)
{
    installCrashReport();
    const Scenario* scenario = findScenario(options.scenario);
    if (!scenario) {
        std::fprintf(stderr, "sweep: no scenario %s\n", options.scenario.c_str());
        return 2;
    }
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

    g_previousHandler = qInstallMessageHandler(onQtMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    // Counted before the host's objects are made and after they are gone: what
    // a configuration holds changes with what was committed.
    const Live liveBefore = Live::now();
    QString error;
    std::unique_ptr<tsvhost::HostModel> model = loadModel(options.model, &error);
    if (!model) {
        std::fprintf(stderr, "sweep: %s\n", qPrintable(error));
        return 2;
    }
    const QString configuration =
        QString::fromStdString(options.configuration.empty() ? scenario->configuration : options.configuration);
    tsvhost::ConfigurationImpl* source = model->makeConfiguration(configuration, &error);
    if (!source) {
        std::fprintf(stderr, "sweep: %s\n", qPrintable(error));
        return 2;
    }
    const QString resources = QString::fromStdString(options.resources);
    tsvhost::HostHelper* helper = model->makeHelper(resources);
    tsvhost::DialogHost* host = model->makeDialogHost(resources);
    helper->setHelpResult(scenario->helpResult);
    // The scenario's program, in a dialog folder of its own.
    QTemporaryDir programFolder;
    if (scenario->program) {
        QDir(programFolder.path()).mkpath(QStringLiteral("variable"));
        QFile program(programFolder.filePath(QStringLiteral("variable/ConfigureFXP.zv")));
        if (!programFolder.isValid() || !program.open(QIODevice::WriteOnly)
            || program.write(scenario->program) < 0) {
            std::fprintf(stderr, "sweep: cannot write the program\n");
            return 2;
        }
        helper->setDialogFolder(programFolder.path());
    }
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
    auto show = reinterpret_cast<tsvhost::ShowTarsivelFunction>(dlsym(module, "ShowTarsivel"));
    auto destroy = reinterpret_cast<tsvhost::DestroyTarsivelFunction>(dlsym(module, "DestroyTarsivel"));
    if (!show || !destroy) {
        std::fprintf(stderr, "sweep: %s lacks the entry points\n", options.library.c_str());
        return 3;
    }
    const ModuleRange range = moduleRange(module);
    sweep::failing_new::setCallerRange(range.low, range.high);

    QSet<QWidget*> widgetsBefore;
    for (QWidget* w : QApplication::allWidgets())
        widgetsBefore.insert(w);
    // The host's keyboard is there before the first key, as in any host.
    QInputDevice::primaryKeyboard();
    QSet<QObject*> childrenBefore;
    for (QObject* o : qApp->children())
        childrenBefore.insert(o);
    tsvhost::HostState& state = model->state();

    auto driver = std::make_unique<Driver>(*scenario, original.value(QStringLiteral("name")).toString(),
                                           resources, [destroy] { destroy(); });
    ProgramHost programHost;
    programHost.driver = driver.get();
    ztrtTest_setRunUnitHook(&ProgramHost::run, &programHost);
    // The failure is armed at the start, or once the program has answered.
    Counts start = countsNow(state);
    bool armed = false;
    auto armNow = [&] {
        if (armed)
            return;
        armed = true;
        start = countsNow(state);
        arm(options.kind, options.n, state);
    };
    if (scenario->armAtProgramAnswer)
        programHost.answered = armNow;
    else
        armNow();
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
    // Windows that open in the teardown are still answered.
    driver->endRun();
    phase("destroy");
    try {
        destroy();
    } catch (const std::exception& e) {
        exceptions << QStringLiteral("DestroyTarsivel: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        exceptions << QStringLiteral("DestroyTarsivel: unknown exception");
    }
    driver->stop();
    ztrtTest_setRunUnitHook(nullptr, nullptr);
    programHost.answered = nullptr;
    exceptions << driver->exceptions;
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
    const Counts end = armed ? countsNow(state) : start;
    disarm(state);
    phase("check");
    const QJsonObject final = source->toJson();
    const bool told = driver->answered > 0 || driver->okPresses > 1 || driver->notes.contains(QStringLiteral("OK disabled"));
    const QString notes = driver->notes.join(QStringLiteral("; "));
    const bool renamed = driver->renamed;
    const bool switchedOff = driver->switchedOff;
    const bool tornDown = driver->tornDown;
    const bool wentOn = driver->wentOn;
    driver.reset();
    const QStringList operations = state.operations(); // the state goes with the model
    const int helpShown = helper->calls(QStringLiteral("showHelp"));
    host->Release();
    helper->release();
    source->release();
    model.reset();
    QStringList counters = liveBefore.differences(Live::now());
    if (tsvhost::Census::liveTotal() != 0 || tsvhost::Census::overReleases() != 0)
        counters << QStringLiteral("host objects: %1").arg(tsvhost::Census::report().simplified());

    // What the user got to set decides what a commit must hold: a change the
    // dialog refused (and said so) is not the user's any more. A data type the
    // scenario chose is the reference run's, or the old one when the dialog
    // refused it.
    const bool typeChosen = scenario->changesDataType();
    const QString typeKey = QStringLiteral("dataType");
    const bool typeFits = !typeChosen || final.value(typeKey) == original.value(typeKey)
        || reference.isEmpty() || final.value(typeKey) == reference.value(typeKey);
    QString commit;
    const bool named = final.value(QStringLiteral("name")).toString()
        == (renamed ? QString::fromLatin1(kNewName) : original.value(QStringLiteral("name")).toString());
    const bool hasFeature =
        final.value(QStringLiteral("features")).toArray().contains(QJsonValue(QLatin1String(kPage)));
    const bool againstReference = renamed && switchedOff && !reference.isEmpty();
    if (final == original)
        commit = QStringLiteral("untouched");
    else if (againstReference)
        commit = typeFits && (typeChosen ? without(final, "dataType") == without(reference, "dataType") : final == reference)
            ? QStringLiteral("whole")
            : QStringLiteral("partial");
    else
        commit = typeFits && named && hasFeature != switchedOff && sameBesides(final, original, typeChosen)
            ? QStringLiteral("whole")
            : QStringLiteral("partial");
    // Which parts of the source are not as they should be, for the report.
    QStringList differs;
    if (commit == QLatin1String("partial")) {
        const QJsonObject& expected = againstReference ? reference : original;
        for (const QString& key : final.keys()) {
            if (final.value(key) == expected.value(key))
                continue;
            if (key == typeKey && typeChosen && typeFits)
                continue;
            if (&expected == &original
                && ((key == QLatin1String("name") && named)
                    || (key == QLatin1String("features") && hasFeature != switchedOff)
                    || key == QLatin1String("defaults") || key == QLatin1String("attributes")))
                continue;
            differs << key;
        }
    }
    const bool changed = renamed || switchedOff;
    // A run commits all the user set and reports success, or reports failure
    // with the source untouched; anything between is a fault. A teardown
    // asked for inside the run ends it without a commit.
    QStringList faults;
    if (!exceptions.isEmpty() || !g_qtExceptions.isEmpty())
        faults << QStringLiteral("exception");
    if (!g_qtRecursions.isEmpty())
        faults << QStringLiteral("recursion");
    if (commit == QLatin1String("partial") || (result && commit == QLatin1String("untouched") && changed)
        || (!result && commit != QLatin1String("untouched")))
        faults << QStringLiteral("partial");
    if ((tornDown && result) || wentOn)
        faults << QStringLiteral("ending");
    if (!left.isEmpty())
        faults << QStringLiteral("left");
    if (!counters.isEmpty())
        faults << QStringLiteral("counters");
    if (leaked)
        faults << QStringLiteral("leak");
    QString outcome;
    if (!faults.isEmpty())
        outcome = faults.front();
    else if (!scenario->commits())
        // Ended by Cancel or a teardown, as the scenario meant.
        outcome = result ? QStringLiteral("degraded") : told ? QStringLiteral("refused") : QStringLiteral("unaffected");
    else if (!result)
        outcome = QStringLiteral("refused");
    else if (told)
        outcome = QStringLiteral("committed");
    else
        // Success with all the user could set, but the dialog lacked a page or
        // a control and said nothing: noted, not a fault of the commit.
        outcome = renamed && switchedOff ? QStringLiteral("unaffected") : QStringLiteral("degraded");

    const long long seen = end[options.kind] - start[options.kind];
    std::printf("SWEEP scenario=%s kind=%s n=%ld fired=%d result=%s commit=%s told=%d renamed=%d switched=%d "
                "torn=%d help=%d outcome=%s faults=%s\n",
                scenario->name, kindName(options.kind), options.n,
                options.kind != Kind::None && seen >= options.n ? 1 : 0, result ? "true" : "false",
                qPrintable(commit), told ? 1 : 0, renamed ? 1 : 0, switchedOff ? 1 : 0, tornDown ? 1 : 0, helpShown,
                qPrintable(outcome), faults.isEmpty() ? "-" : qPrintable(faults.join(QLatin1Char(','))));
    std::printf("SWEEP-COUNTS");
    for (Kind k : failureKinds())
        std::printf(" %s=%lld", kindName(k), scenario->appliesTo(k) ? end[k] - start[k] : 0LL);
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
    for (const QString& e : exceptions + g_qtExceptions)
        std::printf("SWEEP-EXCEPTION %s\n", qPrintable(e));
    for (const QString& r : g_qtRecursions)
        std::printf("SWEEP-RECURSION %s\n", qPrintable(r));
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
