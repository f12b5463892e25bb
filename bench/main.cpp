// The benchmark: opens the "Shared Variable Properties" dialog the way the
// demo host does (the library loaded by its exports, the stand-in host's
// objects, offscreen) on a generated resource folder of N plug-ins and M
// control files, and times what a user waits for.
//
//   tarsivel_bench [--work DIR] [--reps R] [--cells 10x100,50x1000] [--smoke]
//       generates each cell's fixture, runs R fresh processes per cell and
//       prints the medians;
//   tarsivel_bench descriptors [--work DIR] [--reps R]
//       what one more plug-in folder's descriptor, hostile or large, adds to
//       the first paint and the peak memory beside one plug-in;
//   tarsivel_bench fixture --out DIR --plugins N --types M
//   tarsivel_bench once --resources DIR
//       one measured process; prints one line of results.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QStackedWidget>
#include <QTimer>

#include <dlfcn.h>
#include <unicode/ucnv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "objects/Census.h"
#include "objects/HostModel.h"
#include "objects/LibraryExports.h"

namespace vv = vq::variable;
namespace fs = std::filesystem;

namespace {


const char kPageListClass[] = "vq::variable::dialog::PageList";
const char kDialogTitle[] = "Shared Variable Properties";
// One minute is the longest wait for a single page to paint. The close guard waits twice this and
// the driver waits three times this for a child, so each outer limit leaves room for the inner
// one.
const qint64 kWaitLimitMs = 60000;

// Ends the process with _exit, which skips destructors and atexit handlers, so both standard
// streams are flushed by hand first. Nothing on the stack, such as the QApplication, is torn down.
// Exit codes: 1 by default, 2 for bad arguments or inputs, 3 for the library, 4 for the close
// timeout, 5 for host objects left alive.
[[noreturn]] void die(const std::string& text, int code = 1)
{
    std::fprintf(stderr, "tarsivel_bench: %s\n", text.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    _exit(code);
}

// Returns the word after the first occurrence of name. A name given as the last argument has no
// value and yields the fallback, as an absent one does. For "--reps 3 --reps 7" the result is "3".
std::string argument(const std::vector<std::string>& args, const std::string& name, const std::string& fallback)
{
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name)
            return args[i + 1];
    return fallback;
}

bool flag(const std::vector<std::string>& args, const std::string& name)
{
    // True if the word appears anywhere in args, even when it is the value of another option.
    return std::find(args.begin(), args.end(), name) != args.end();
}

std::string executableFolder()
{
    std::error_code error;
    // Reads the Linux link to the running executable. On any error the current folder "." is used,
    // so default paths then resolve relative to it.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

// ---------------------------------------------------------------------------
// The fixture: a host resource folder with N plug-in folders (a descriptor and
// an own copy of the page library each) and M control files of about 200
// bytes in ten sub-folders of the type folder.

void writeFile(const fs::path& path, const std::string& text)
{
    // Binary mode keeps the text byte for byte. The stream state is checked after writing, so a
    // failed open and a failed write both end the run.
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        die("cannot write " + path.string());
}

std::string controlFile(int index)
{
    static const char* const kinds[] = {"boolean", "i8",  "i16", "i32",    "i64",    "u8",
                                        "u16",     "u32", "u64", "double", "string", "fixedPoint"};
    // The twelve kinds cycle with the index. Control 11 is fixedPoint with wordLength 16 + 11 % 17
    // = 27, and control 12 is boolean again.
    const std::string kind = kinds[index % 12];
    std::ostringstream text;
    text << "# control " << index << " of the benchmark's type folder\n";
    text << "type=" << kind << "\n";
    if (kind == "fixedPoint")
        text << "signed=1\nwordLength=" << (16 + index % 17) << "\nintegerWordLength=8\n";
    text << "label=Control " << index << " (" << kind << ")\n";
    // Even-numbered controls carry a type name and a 4 by 2 image at depth 24. That is 8 pixels of
    // 3 bytes, the 24 bytes written below as 48 hex digits.
    if (index % 2 == 0) {
        // A type of its own, with a picture of its own.
        text << "name=Bench Type " << index << "\n";
        text << "imageDepth=24\nimageWidth=4\nimageHeight=2\nimageBytes=";
        static const char hex[] = "0123456789abcdef";
        for (int i = 0; i < 24; ++i) {
            // The bytes are deterministic, so every fixture is identical: control 2 starts with
            // (14 + 0) & 0xff = 14, written as "0e".
            const int byte = (index * 7 + i * 13) & 0xff;
            text << hex[byte >> 4] << hex[byte & 15];
        }
        text << "\n";
    }
    std::string body = text.str();
    const std::size_t wanted = 200;
    // Pads to exactly 200 bytes: a comment line of one '#', 200 - size - 2 dots and a newline adds
    // 200 - size bytes. A 150-byte body gets 48 dots; bodies of 197 bytes or more stay as they
    // are.
    if (body.size() + 3 < wanted)
        body += "#" + std::string(wanted - body.size() - 2, '.') + "\n";
    return body;
}

// A plug-in folder's descriptor, with no library beside it.
struct ExtraDescriptor {
    // Name of the plug-in sub-folder, and the exact bytes of its plugin.xml in text.
    std::string folder;
    std::string text;
};

void makeFixture(const fs::path& root, int plugins, int types, const ExtraDescriptor* extra = nullptr)
{
    // Build-time paths to the page library copied into each plug-in folder and to the schema
    // copied beside them.
    const fs::path pageLibrary = TSV_BENCH_PAGE_LIBRARY;
    const fs::path schema = TSV_BENCH_SCHEMA;
    // Only a folder that this program made is replaced.
    const fs::path marker = root / ".tarsivel-bench-fixture";
    // A later run can remove the folder only because of the marker written below. A folder without
    // it is refused with exit code 2 and not deleted.
    if (fs::exists(root) && !fs::exists(marker))
        die(root.string() + " exists and is not a fixture of this benchmark", 2);
    std::error_code error;
    // remove_all reports no error for a missing folder, so a first run and a rerun take the same
    // path.
    fs::remove_all(root, error);
    if (error)
        die("cannot remove " + root.string() + ": " + error.message());
    const fs::path pluginRoot = root / "dialog" / "variable" / "Qt" / "plugins";
    const fs::path typeRoot = root / "dialog" / "variable" / "types";
    fs::create_directories(pluginRoot);
    fs::create_directories(typeRoot);
    writeFile(marker, "");
    fs::copy_file(schema, pluginRoot / "plugin.xsd");
    // Plug-in i asks for class BenchPage<i>. The page library's GetInterface accepts any name
    // starting with "BenchPage" and uses the whole name as its check box label.
    for (int i = 0; i < plugins; ++i) {
        const std::string number = std::to_string(i);
        const fs::path folder = pluginRoot / ("bench" + number);
        fs::create_directory(folder);
        writeFile(folder / "plugin.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vdlg-plugin id=\"vq.bench.page" + number
                      + "\" lib=\"page" + number + "\">\n  <vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"BenchPage"
                      + number + "\"/>\n</vdlg-plugin>\n");
        // A copy, not a link: the loader must see N distinct libraries.
        fs::copy_file(pageLibrary, folder / ("page" + number + ".dll"));
    }
    // The extra folder gets only a descriptor, so the loader reads it but finds no library to open
    // for it.
    if (extra) {
        fs::create_directory(pluginRoot / extra->folder);
        writeFile(pluginRoot / extra->folder / "plugin.xml", extra->text);
    }
    // There are ten type sub-folders, t0 to t9. Control i goes to t(i % 10), so 1,000 controls put
    // 100 in each.
    for (int k = 0; k < 10; ++k)
        fs::create_directory(typeRoot / ("t" + std::to_string(k)));
    for (int i = 0; i < types; ++i) {
        char name[32];
        // Zero-padded names such as ctl00042.ctl keep the files in index order when sorted by
        // name, up to index 99999.
        std::snprintf(name, sizeof name, "ctl%05d.ctl", i);
        writeFile(typeRoot / ("t" + std::to_string(i % 10)) / name, controlFile(i));
    }
}

// ---------------------------------------------------------------------------
// One measured process.

using Clock = QElapsedTimer;

// Where the benchmark's page libraries report each GetInterface call; the
// last one before the first paint ends plug-in discovery.
const Clock* interfaceClock = nullptr;
// Stays -1 until the first report. The paint filter reads it at the dialog's first paint.
qint64 lastInterfaceNs = -1;

} // namespace

// The page libraries find this through a global symbol lookup. While interfaceClock is null,
// before runOnce starts timing, a call only returns. Only the latest call's time is kept, so with
// 50 plug-ins it ends as the 50th call's time.
extern "C" __attribute__((visibility("default"))) void tarsivel_bench_interface_asked()
{
    if (interfaceClock)
        lastInterfaceNs = interfaceClock->nsecsElapsed();
}

namespace {

// Converts nanoseconds to milliseconds: two times 2,500,000 ns apart give 2.5.
double msSince(qint64 startNs, qint64 endNs) { return double(endNs - startNs) / 1e6; }

bool isMainDialog(const QWidget* w)
{
    // A top-level window counts if it is of the host's dialog class or carries the dialog's title;
    // either suffices.
    return w && w->isWindow() && (w->inherits(tsvhost::kDialogClass) || w->windowTitle() == QLatin1String(kDialogTitle));
}

// Sees every paint in the process: the dialog's first, and the pages' after a switch.
class PaintWatch : public QObject {
public:
    // Holds only a reference, so the clock must outlive the watch; runOnce declares the clock
    // first.
    explicit PaintWatch(const Clock& clock) : clock_(clock) {}

    // Set at the first paint. The QPointer turns null if the dialog is destroyed.
    QPointer<QWidget> dialog;
    // Clock time of the dialog's first paint, -1 until then. It also guards the first-paint branch
    // so that branch runs once.
    qint64 firstPaintNs = -1;
    // The latest GetInterface time seen at that first paint; calls after it do not count toward
    // discovery.
    qint64 interfaceAtPaintNs = -1;
    // Work to do once the dialog has painted. It is queued, not run inside the filter.
    std::function<void()> onFirstPaint;
    // The page widget waited for. A paint of it or of any of its descendants sets awaitedPainted.
    QPointer<QWidget> awaited;
    bool awaitedPainted = false;

protected:
    // Installed on the application, so it sees every object's events. It always returns false, so
    // each event still reaches its widget and the watch only observes.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (firstPaintNs < 0 && isMainDialog(widget)) {
            firstPaintNs = clock_.nsecsElapsed();
            interfaceAtPaintNs = lastInterfaceNs;
            dialog = widget;
            // A zero-delay single shot runs the callback from the event loop after this paint has
            // finished. Switching pages and pressing OK therefore never happen inside the paint
            // event.
            if (onFirstPaint)
                QTimer::singleShot(0, this, onFirstPaint);
        }
        if (awaited && (widget == awaited || awaited->isAncestorOf(widget)))
            awaitedPainted = true;
        return false;
    }

private:
    const Clock& clock_;
};

// All values are milliseconds except peakMb. -1 marks a value never measured; for example,
// discovery stays -1 when no GetInterface call came before the first paint.
struct Measures {
    double discovery = -1;
    double firstPaint = -1;
    double switchWorst = -1;
    double switchTotal = -1;
    int switches = 0;
    double okToReturn = -1;
    double destroy = -1;
    double peakMb = -1;
};

// Switches to every page in turn and back to the first, each until its page has painted.
void switchPages(PaintWatch& watch, const Clock& clock, Measures& m)
{
    // The QPointer converts to null if the dialog was destroyed in the meantime.
    QWidget* dialog = watch.dialog;
    if (!dialog)
        die("the dialog went away before its pages were switched");
    QListView* list = nullptr;
    // If several list views inherit the page list class, the last one found is used.
    for (QListView* view : dialog->findChildren<QListView*>())
        if (view->inherits(kPageListClass))
            list = view;
    // Only a stack that is a direct child of the dialog counts, and there must be exactly one.
    const QList<QStackedWidget*> stacks = dialog->findChildren<QStackedWidget*>(Qt::FindDirectChildrenOnly);
    if (!list || !list->model() || stacks.size() != 1)
        die("no page list and page stack in the dialog");
    QStackedWidget* stack = stacks.front();
    const int rows = list->model()->rowCount();
    // Row 0 is the page shown on opening. With 10 plug-ins plus the General page, rows is 11 and
    // the order is 1 to 10, then 0: eleven switches. With a single row the order stays empty and
    // switches is 0.
    std::vector<int> order;
    for (int row = 1; row < rows; ++row)
        order.push_back(row);
    // Back to the first page, unless it never left it: a page already shown does not paint again.
    if (!order.empty())
        order.push_back(0);
    m.switchWorst = 0;
    m.switchTotal = 0;
    for (int row : order) {
        // Assumes the stack's index matches the list's row. The page is set as awaited before the
        // switch, so its first paint cannot be missed.
        watch.awaited = stack->widget(row);
        watch.awaitedPainted = false;
        // Timed from the selection change until the awaited page has painted, including all event
        // processing in between.
        const qint64 start = clock.nsecsElapsed();
        list->setCurrentIndex(list->model()->index(row, 0));
        while (!watch.awaitedPainted) {
            // Processes events for at most 5 ms per round, then checks the limit: 60,000 ms is
            // 6e10 ns on the clock.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (clock.nsecsElapsed() - start > kWaitLimitMs * 1000000)
                die("page " + std::to_string(row) + " did not paint");
        }
        const double ms = msSince(start, clock.nsecsElapsed());
        // Worst and total accumulate over all switches: 3.1, 2.0 and 4.5 ms give a worst of 4.5
        // and a total of 9.6.
        m.switchWorst = std::max(m.switchWorst, ms);
        m.switchTotal += ms;
        ++m.switches;
        // A paint alone is not enough; the stack must also have made that row current.
        if (stack->currentIndex() != row)
            die("page " + std::to_string(row) + " was not shown");
    }
    // Clears the wait, so later paints no longer set awaitedPainted.
    watch.awaited = nullptr;
}

int runOnce(int argc, char** argv, const std::vector<std::string>& args)
{
    // The runtime linked in plays the host executable, as in the demo host.
    setenv("TSV_HOST_EXECUTABLE_MODULE", "libztrt.so", 0);
    // Forced, unlike the two variables beside it, which keep any value the caller set. It must be
    // set before QApplication is built, because the platform plug-in is chosen at construction.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TSV_PROMPTS", "auto", 0);
    std::string runtimeFolder;
    // Without XDG_RUNTIME_DIR a private folder is made. mkdtemp replaces the six X characters in
    // place, which is why it writes into the string's own data. The folder is removed after the
    // results are printed.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        runtimeFolder = "/tmp/tsv-bench-XXXXXX";
        if (mkdtemp(runtimeFolder.data()))
            setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    }
    QApplication app(argc, argv);
    const std::string resources = argument(args, "--resources", "");
    if (resources.empty() || !fs::is_directory(resources))
        die("no resource folder given (--resources DIR)", 2);
    // Defaults to libtarsivel.so in the lib folder beside the executable's folder; --library
    // overrides it.
    const std::string libraryPath =
        argument(args, "--library", executableFolder() + "/../lib/libtarsivel.so");

    QString error;
    std::unique_ptr<tsvhost::HostModel> hostModel =
        tsvhost::HostModel::fromFile(QStringLiteral(TSV_BENCH_MODEL), &error);
    if (!hostModel)
        die(error.toStdString(), 2);
    // Host objects are made before the library is loaded and are released after it is unloaded.
    tsvhost::ConfigurationImpl* source = hostModel->makeConfiguration(QString(), &error);
    if (!source)
        die(error.toStdString(), 2);
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here with exit
    // code 3 and not inside the timed call. RTLD_LOCAL keeps the library's symbols out of the
    // global lookup.
    void* module = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        die("cannot load " + libraryPath + ": " + dlerror(), 3);
    auto show = reinterpret_cast<tsvhost::ShowTarsivelFunction>(dlsym(module, "ShowTarsivel"));
    auto destroy = reinterpret_cast<tsvhost::DestroyTarsivelFunction>(dlsym(module, "DestroyTarsivel"));
    if (!show || !destroy)
        die(libraryPath + " does not export ShowTarsivel and DestroyTarsivel", 3);
    // An absolute path, so the helper and dialog host do not depend on the current folder.
    const QString folder = QString::fromStdString(fs::absolute(resources).string());
    tsvhost::HostHelper* helper = hostModel->makeHelper(folder);
    tsvhost::DialogHost* host = hostModel->makeDialogHost(folder);

    // One clock serves all measures; every time stored is nanoseconds since this start.
    Clock clock;
    clock.start();
    Measures m;
    PaintWatch watch(clock);
    qint64 okPressedNs = -1;
    // Captures by reference. The first paint queues this while show is still running, and it ends
    // by clicking OK. If it never runs, okPressedNs stays -1 and the run is treated as a failure.
    watch.onFirstPaint = [&] {
        switchPages(watch, clock, m);
        // Among the box's buttons, the last one with AcceptRole is taken as OK.
        QDialogButtonBox* box = watch.dialog ? watch.dialog->findChild<QDialogButtonBox*>() : nullptr;
        QAbstractButton* ok = nullptr;
        if (box)
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    ok = button;
        if (!ok)
            die("the dialog has no OK button");
        // Taken before the click, so okToReturn includes the click's own handling.
        okPressedNs = clock.nsecsElapsed();
        ok->click();
    };
    app.installEventFilter(&watch);
    // A second, two-minute limit on the whole dialog. If show has not returned by then, the timer
    // fires from the dialog's event loop and ends the process with exit code 4.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] { die("the dialog did not close in time", 4); });
    guard.start(int(kWaitLimitMs * 2));

    // Set only now, so GetInterface calls before show are ignored and discovery is measured from
    // the same start as the first paint.
    interfaceClock = &clock;
    const qint64 showNs = clock.nsecsElapsed();
    const bool result = show(host, source, hostModel->registry(), helper, false);
    const qint64 returnedNs = clock.nsecsElapsed();
    // Stopped, and the filter removed, right after show returns, so destruction and release are
    // neither timed out nor watched.
    guard.stop();
    app.removeEventFilter(&watch);
    if (watch.firstPaintNs < 0)
        die("the dialog never painted");
    if (!result || okPressedNs < 0)
        die("OK did not close the dialog with a commit");
    m.firstPaint = msSince(showNs, watch.firstPaintNs);
    // Discovery stays -1 when no GetInterface call came before the first paint.
    if (watch.interfaceAtPaintNs >= 0)
        m.discovery = msSince(showNs, watch.interfaceAtPaintNs);
    m.okToReturn = msSince(okPressedNs, returnedNs);

    // DestroyTarsivel is timed on its own, after the dialog has closed.
    const qint64 destroyNs = clock.nsecsElapsed();
    destroy();
    m.destroy = msSince(destroyNs, clock.nsecsElapsed());

    // Unloaded before the host objects are released. A failing dlclose ends the run with exit code
    // 3.
    if (dlclose(module) != 0)
        die(std::string("cannot unload the library: ") + dlerror(), 3);
    host->Release();
    helper->release();
    source->release();
    hostModel.reset();
    // The census must show no live host objects and no release past zero; otherwise the run ends
    // with exit code 5 and the census report.
    if (tsvhost::Census::liveTotal() != 0 || tsvhost::Census::overReleases() != 0)
        die("host objects left behind:\n" + tsvhost::Census::report().toStdString(), 5);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so 204,800 gives 200.0 MB. It is the whole process's
    // peak, Qt and the loaded libraries included.
    m.peakMb = double(usage.ru_maxrss) / 1024.0;
    // The one line parseResult reads. Its keys must match kColumns, plus switches.
    std::printf("RESULT discovery_ms=%.3f first_paint_ms=%.3f switch_worst_ms=%.3f switch_total_ms=%.3f switches=%d "
                "ok_to_return_ms=%.3f destroy_ms=%.3f peak_mb=%.1f\n",
                m.discovery, m.firstPaint, m.switchWorst, m.switchTotal, m.switches, m.okToReturn, m.destroy, m.peakMb);
    std::fflush(stdout);
    if (!runtimeFolder.empty())
        fs::remove_all(runtimeFolder);
    return 0;
}

// ---------------------------------------------------------------------------
// The driver: fresh processes, several per cell, medians.

struct Cell {
    // Plug-in folders and control files in one fixture.
    int plugins;
    int types;
};

// Keys that every measured process must print; switches is read separately from these.
const char* const kColumns[] = {"discovery_ms", "first_paint_ms", "switch_worst_ms", "switch_total_ms",
                                "ok_to_return_ms", "destroy_ms",     "peak_mb"};

// Takes the values by value, so sorting leaves the caller's samples alone. An odd count gives the
// middle value and an even count the mean of the two middle ones: 1, 2, 3, 9 gives 2.5. An empty
// list gives -1.
double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::map<std::string, double> parseResult(const QString& output)
{
    std::map<std::string, double> values;
    // Lines without the RESULT prefix, such as Qt warnings, are ignored. If several RESULT lines
    // appear, later keys overwrite earlier ones.
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("RESULT ")))
            continue;
        for (const QString& pair : line.mid(7).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq > 0)
                values[pair.left(eq).toStdString()] = pair.mid(eq + 1).toDouble();
        }
    }
    return values;
}

std::vector<Cell> parseCells(const std::string& text)
{
    std::vector<Cell> cells;
    std::stringstream in(text);
    std::string item;
    // Comma-separated items such as "10x100,50x1000" give two cells. An empty item or a negative
    // count ends the run with exit code 2.
    while (std::getline(in, item, ',')) {
        Cell cell{};
        if (std::sscanf(item.c_str(), "%dx%d", &cell.plugins, &cell.types) != 2 || cell.plugins < 0
            || cell.types < 0)
            die("a cell is PLUGINSxCONTROLFILES, e.g. 50x1000: " + item, 2);
        cells.push_back(cell);
    }
    return cells;
}

std::map<std::string, double> runChild(const QString& self, const fs::path& resources, const fs::path& log)
{
    QProcess child;
    // Separate channels keep the child's warnings out of the text searched for RESULT, while both
    // channels still reach the log.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(self, {QStringLiteral("once"), QStringLiteral("--resources"),
                       QString::fromStdString(resources.string())});
    // Three minutes, longer than the child's own two-minute close guard, so a stuck child normally
    // ends itself first.
    if (!child.waitForFinished(int(kWaitLimitMs * 3)))
        die("a measured process did not finish");
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QByteArray err = child.readAllStandardError();
    std::ofstream(log, std::ios::app) << out.toStdString() << err.toStdString();
    // A crash or any non-zero exit ends the whole benchmark and shows the child's error output.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        die("a measured process failed (exit " + std::to_string(child.exitCode()) + "):\n" + err.toStdString());
    std::map<std::string, double> values = parseResult(out);
    // Every column must be present; switches is checked by the caller.
    for (const char* column : kColumns)
        if (!values.count(column))
            die(std::string("a measured process gave no ") + column);
    return values;
}

int runBench(int argc, char** argv, const std::vector<std::string>& args)
{
    // A QCoreApplication suffices: the driver shows nothing and needs only QProcess and the
    // application path.
    QCoreApplication app(argc, argv);
    const bool smoke = flag(args, "--smoke");
    const fs::path work = fs::absolute(argument(
        args, "--work", (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp"))
                            + "/tarsivel-bench"));
    // A non-numeric or zero --reps gives 1. --smoke forces one run of one 10x100 cell and skips
    // the warm-up run.
    const int reps = smoke ? 1 : std::max(1, std::atoi(argument(args, "--reps", "5").c_str()));
    const std::vector<Cell> cells =
        parseCells(smoke ? std::string("10x100") : argument(args, "--cells", "10x100,50x1000,200x5000"));
    // This same executable is started in once mode for every measured run, so each run gets a
    // fresh process.
    const QString self = QCoreApplication::applicationFilePath();
    fs::create_directories(work);
    const fs::path raw = work / "raw.tsv";
    const fs::path log = work / "runs.log";
    // Both files are truncated on each start; afterwards runChild only appends to the log.
    std::ofstream(log, std::ios::trunc);
    std::ofstream rawOut(raw, std::ios::trunc);
    rawOut << "plugins\tcontrol_files\trun";
    for (const char* column : kColumns)
        rawOut << '\t' << column;
    rawOut << '\n';

    std::printf("| plug-ins / control files | plug-in discovery | ShowTarsivel to first paint | page switch, worst | "
                "page switches, total (count) | OK to ShowTarsivel returning | DestroyTarsivel | peak memory |\n"
                "|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const Cell& cell : cells) {
        // One fixture folder per cell, e.g. fixture_N50_M1000. It is rebuilt on every start, which
        // the marker allows.
        const fs::path resources =
            work / ("fixture_N" + std::to_string(cell.plugins) + "_M" + std::to_string(cell.types));
        makeFixture(resources, cell.plugins, cell.types);
        if (!smoke)
            runChild(self, resources, log); // warms the file cache; not counted
        std::map<std::string, std::vector<double>> samples;
        for (int run = 0; run < reps; ++run) {
            const std::map<std::string, double> values = runChild(self, resources, log);
            // Every plug-in's page and the General page were shown.
            if (values.count("switches") == 0 || int(values.at("switches")) != (cell.plugins > 0 ? cell.plugins + 1 : 0))
                die("the dialog did not show one page per plug-in besides the General page");
            rawOut << cell.plugins << '\t' << cell.types << '\t' << run;
            for (const char* column : kColumns) {
                samples[column].push_back(values.at(column));
                rawOut << '\t' << values.at(column);
            }
            rawOut << '\n';
            // Flushed after each run, so the raw file holds every finished run even if a later run
            // ends the process.
            rawOut.flush();
        }
        // Prints the median of each column. The switch count shown is the expected one, already
        // checked against every run.
        std::printf("| %d / %d | %.1f ms | %.1f ms | %.2f ms | %.1f ms (%d) | %.1f ms | %.1f ms | %.0f MB |\n", cell.plugins,
                    cell.types, median(samples["discovery_ms"]), median(samples["first_paint_ms"]), median(samples["switch_worst_ms"]),
                    median(samples["switch_total_ms"]), cell.plugins > 0 ? cell.plugins + 1 : 0, median(samples["ok_to_return_ms"]),
                    median(samples["destroy_ms"]), median(samples["peak_mb"]));
        std::fflush(stdout);
    }
    std::printf("\nMedians of %d fresh process%s per cell; every run in %s, logs in %s.\n", reps,
                reps == 1 ? "" : "es", raw.c_str(), log.c_str());
    return 0;
}

// ---------------------------------------------------------------------------
// Descriptors: what one plug-in folder's descriptor adds to opening the dialog
// beside one plug-in, for descriptors that a limit refuses and for large ones
// that are read. Each names a library that is not there, so only reading it costs.

std::string repeatedText(const std::string& text, std::size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// `utf8` in the encoding ICU knows as `codec`.
std::string encodedAs(const std::string& utf8, const char* codec)
{
    UErrorCode status = U_ZERO_ERROR;
    // Leaves room for four output bytes per input byte, enough for ASCII text going to UTF-32. If
    // the output needs more, ucnv_convert reports an overflow and the run ends.
    std::string out(utf8.size() * 4 + 16, '\0');
    const int32_t length = ucnv_convert(codec, "UTF-8", out.data(), int32_t(out.size()), utf8.data(),
                                        int32_t(utf8.size()), &status);
    if (U_FAILURE(status))
        die(std::string("cannot encode in ") + codec);
    // The returned length excludes any terminating zero, so the string keeps only the encoded
    // bytes.
    out.resize(std::size_t(length));
    return out;
}

// Each with what it is.
std::vector<std::pair<std::string, std::string>> benchDescriptors()
{
    const std::string opening = "<?xml version=\"1.0\"?>\n";
    const std::string page = "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"P\"/>";
    const auto plugin = [&](const std::string& attributes, const std::string& body) {
        // Every descriptor names the library "absent", which the fixture never creates.
        return opening + "<vdlg-plugin id=\"extra\" lib=\"absent\"" + attributes + ">" + body + "</vdlg-plugin>\n";
    };
    // Just under the size limit.
    const std::size_t bulk = 1024 * 1024 - 1000;
    std::string prefixes;
    for (int i = 0; i < 4090; ++i)
        prefixes += " xmlns:p" + std::string(194, 'x') + std::to_string(10000 + i) + "=\"u\"";
    std::string attributes;
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + std::to_string(i) + "=\"\"";
    std::string declarations;
    for (int i = 0; i < 60000; ++i)
        declarations += " xmlns:p" + std::to_string(i) + "=\"u\"";
    // An id plus a lib value of 960,000 characters, used below with 4,090 interface elements.
    const std::string longLib = "id=\"extra\" lib=\"" + std::string(960000, 'l') + "\"";
    std::vector<std::pair<std::string, std::string>> descriptors = {
        {"read: a small descriptor", plugin("", page)},
        {"refused: 4,090 prefixes of 200 characters", plugin(prefixes, page)},
        {"refused: 100,000 attributes", plugin("", "<group" + attributes + "/>")},
        {"refused: 60,000 namespace declarations", plugin(declarations, page)},
        {"refused: 131,000 elements", plugin("", repeatedText("<group/>", 131000))},
        {"refused: 69,000 deep", plugin("", repeatedText("<group>", 69000) + repeatedText("</group>", 69000))},
        {"refused: 960,000-character lib, 4,090 elements",
         opening + "<vdlg-plugin " + longLib + ">" + repeatedText("<vdlg-iface iid=\"a\"/>", 4090) + "</vdlg-plugin>"},
        {"read: 32,767-character lib, 1,000 elements",
         opening + "<vdlg-plugin id=\"extra\" lib=\"" + std::string(32767, 'l') + "\">" + repeatedText(page, 1000)
             + "</vdlg-plugin>"},
        {"read: 1,023 elements", plugin("", repeatedText(page, 1023))},
        {"read: licence banner", opening + "<!--\n" + repeatedText(std::string(70, '=') + "\n", 100) + "-->\n"
                                     + plugin("", page).substr(opening.size())},
        {"read: 1 MiB of comments", plugin("", page + repeatedText("<!---->", bulk / 7))},
        {"read: 1 MiB of instructions", plugin("", page + repeatedText("<?a?>", bulk / 5))},
        {"read: 1 MiB of CDATA sections",
         plugin("", "<description>" + repeatedText("<![CDATA[<a b=\"c\">]]>", bulk / 21) + "</description>" + page)},
        {"read: 1 MiB of character references",
         plugin("", "<description>" + repeatedText("&#60;", bulk / 5) + "</description>" + page)},
    };
    // Declarations that switch the reading after themselves, each in front of
    // one root of many namespace declarations, or of a long value.
    const auto root = [&](int count, std::size_t value) {
        // Starts with a newline and has no XML declaration, because each use puts its own
        // declaration in front, in another encoding.
        std::string text = "\n<vdlg-plugin id=\"extra\" lib=\"" + std::string(value, 'l') + "\"";
        for (int i = 0; i < count; ++i)
            text += " xmlns:p" + std::to_string(i) + "=\"u\"";
        return text + ">" + page + "</vdlg-plugin>\n";
    };
    const std::string ebcdicOpening = "<?xml version=\"1.0\" encoding=\"%\"?>";
    const auto ebcdicDeclaring = [&](const std::string& name) {
        std::string text = ebcdicOpening;
        text.replace(text.find('%'), 1, name);
        // Only the declaration is converted to the EBCDIC code page ibm-37; what follows it is
        // encoded separately, as each label says.
        return encodedAs(text, "ibm-37");
    };
    const std::string oddUtf16 = "<?xml version=\"1.0\" encoding=\"UTF-16LE\" ?>";
    const std::vector<std::pair<std::string, std::string>> switched = {
        {"refused: 25,000 declarations, odd ASCII declaration naming UTF-16LE",
         oddUtf16 + encodedAs(root(25000, 1), "UTF-16LE")},
        {"refused: 500,000-character value, odd ASCII declaration naming UTF-16LE",
         oddUtf16 + encodedAs(root(0, 500000), "UTF-16LE")},
        {"refused: 25,000 declarations, EBCDIC declaration naming UTF-16LE",
         ebcdicDeclaring("UTF-16LE") + encodedAs(root(25000, 1), "UTF-16LE")},
        {"refused: 25,000 declarations, EBCDIC declaration naming UTF-16",
         ebcdicDeclaring("UTF-16") + encodedAs(root(25000, 1), "UTF-16LE")},
        {"refused: 12,000 declarations, EBCDIC declaration naming UTF-32",
         ebcdicDeclaring("UTF-32") + encodedAs(root(12000, 1), "UTF-32BE")},
        {"refused: 12,000 declarations, UTF-16LE declaration naming UTF-32BE",
         encodedAs("<?xml version=\"1.0\" encoding=\"UTF-32BE\"?>", "UTF-16LE") + encodedAs(root(12000, 1), "UTF-32BE")},
        {"refused: 25,000 declarations in BOCU-1 behind an EBCDIC declaration",
         ebcdicDeclaring("BOCU-1") + encodedAs(root(25000, 1), "BOCU-1")},
        {"read: 1 MiB of ISO-8859-1 comments beyond ASCII",
         encodedAs("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<vdlg-plugin id=\"caf\u00e9\" lib=\"absent\">"
                       + page + repeatedText("<!-- \u00a9 M\u00fcller -->", bulk / 20) + "</vdlg-plugin>\n",
                   "ISO-8859-1")},
    };
    descriptors.insert(descriptors.end(), switched.begin(), switched.end());
    // Namespace prefixes of one hash in the parser's string tables (ten
    // blocks of "az", "bT" or "c.", which add the same to it), 64 to a group,
    // the groups side by side or nested to the depth limit first, as many as
    // the size limit holds in the encoding.
    const auto colliding = [&](const std::string& encoding, const char* codec, std::size_t bytesPerCharacter,
                               bool nested) {
        // Each prefix is n written as ten base-3 digits, least significant first, one block per
        // digit. That allows 3^10 = 59,049 names, more than the at most 510 × 64 = 32,640 used, so
        // no prefix repeats.
        static const char* const blocks[] = {"az", "bT", "c."};
        // A declaration is " xmlns:" (7 bytes), ten blocks of 2 and ="u" (4), 31 bytes in all. The
        // 7 and 8 cover "<group>" and "</group>", so a group counts as 1,999 bytes.
        const std::size_t perGroup = 64, groupLength = 7 + perGroup * 31 + 8;
        // Keeps 600 bytes for the rest. For UTF-8, (1,047,576 - 600) / 1,999 = 523, capped at 510;
        // for UTF-16LE, (523,788 - 600) / 1,999 = 261 groups.
        const std::size_t groups = std::min<std::size_t>(510, (bulk / bytesPerCharacter - 600) / groupLength);
        // When nested, the first min(groups, 63) groups stay open and all close together at the
        // end; the remaining groups are self-closing inside the innermost one.
        const std::size_t depth = nested ? std::min<std::size_t>(groups, 63) : 0;
        std::string text = "<?xml version=\"1.0\" encoding=\"" + encoding
                           + "\"?>\n<vdlg-plugin id=\"extra\" lib=\"absent\">";
        for (std::size_t n = 0, g = 0; g < groups; ++g) {
            text += "<group";
            for (std::size_t d = 0; d < perGroup; ++d, ++n) {
                text += " xmlns:";
                for (std::size_t digits = n, i = 0; i < 10; ++i, digits /= 3)
                    text += blocks[digits % 3];
                text += "=\"u\"";
            }
            text += g < depth ? ">" : "/>";
        }
        return encodedAs(text + repeatedText("</group>", depth) + "</vdlg-plugin>\n", codec);
    };
    // Each of the three encodings appears once side by side and once nested: six descriptors.
    for (const bool nested : {false, true}) {
        const std::string shape = nested ? "nested" : "side by side";
        descriptors.push_back({"refused: colliding namespace prefixes " + shape + ", UTF-8",
                               colliding("UTF-8", "UTF-8", 1, nested)});
        descriptors.push_back({"refused: colliding namespace prefixes " + shape + ", UTF-16LE",
                               colliding("UTF-16LE", "UTF-16LE", 2, nested)});
        descriptors.push_back({"refused: colliding namespace prefixes " + shape + ", EBCDIC",
                               colliding("IBM037", "ibm-37", 1, nested)});
    }
    return descriptors;
}

int runDescriptors(int argc, char** argv, const std::vector<std::string>& args)
{
    QCoreApplication app(argc, argv);
    const fs::path work = fs::absolute(argument(
        args, "--work", (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp"))
                            + "/tarsivel-bench"));
    const int reps = std::max(1, std::atoi(argument(args, "--reps", "5").c_str()));
    const QString self = QCoreApplication::applicationFilePath();
    fs::create_directories(work);
    const fs::path log = work / "descriptors.log";
    std::ofstream(log, std::ios::trunc);
    // Each measurement rebuilds one fixture with one plug-in, no control files and, optionally,
    // the extra folder. It then makes an uncounted warm-up run and reps counted runs, and returns
    // the median first paint and peak memory.
    const auto measure = [&](const ExtraDescriptor* extra) {
        const fs::path resources = work / "fixture_descriptor";
        makeFixture(resources, 1, 0, extra);
        runChild(self, resources, log); // warms the file cache; not counted
        std::vector<double> paint, memory;
        for (int run = 0; run < reps; ++run) {
            const std::map<std::string, double> values = runChild(self, resources, log);
            // Two switches mean one plug-in page plus the return to the General page: the valid
            // plug-in still loaded, and the extra descriptor added no page.
            if (int(values.at("switches")) != 2)
                die("the valid plug-in's page was not shown");
            paint.push_back(values.at("first_paint_ms"));
            memory.push_back(values.at("peak_mb"));
        }
        return std::make_pair(median(paint), median(memory));
    };
    // The baseline without the extra folder; each row then shows its signed difference from it.
    const auto base = measure(nullptr);
    std::printf("| beside one plug-in | ShowTarsivel to first paint | added | peak memory | added |\n"
                "|---|---|---|---|---|\n| nothing | %.1f ms | | %.0f MB | |\n",
                base.first, base.second);
    std::fflush(stdout);
    for (const auto& [what, text] : benchDescriptors()) {
        const ExtraDescriptor extra{"extra", text};
        const auto with = measure(&extra);
        std::printf("| %s (%zu bytes) | %.1f ms | %+.1f ms | %.0f MB | %+.1f MB |\n", what.c_str(), text.size(),
                    with.first, with.first - base.first, with.second, with.second - base.second);
        std::fflush(stdout);
    }
    std::printf("\nMedians of %d fresh process%s each; logs in %s.\n", reps, reps == 1 ? "" : "es", log.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Only the first word selects once or fixture mode.
    const std::string mode = args.empty() ? std::string() : args.front();
    if (mode == "once")
        return runOnce(argc, argv, args);
    if (mode == "fixture") {
        const std::string out = argument(args, "--out", "");
        if (out.empty())
            die("fixture --out DIR --plugins N --types M", 2);
        // A missing --plugins or --types defaults to 10 and 100; a value that is not a number
        // gives 0.
        makeFixture(fs::absolute(out), std::atoi(argument(args, "--plugins", "10").c_str()),
                    std::atoi(argument(args, "--types", "100").c_str()));
        return 0;
    }
    // scripts/bench.sh puts its --work first.
    if (flag(args, "descriptors"))
        return runDescriptors(argc, argv, args);
    if (flag(args, "--help") || flag(args, "-h")) {
        std::printf("usage: tarsivel_bench [--work DIR] [--reps R] [--cells NxM,...] [--smoke]\n"
                    "       tarsivel_bench descriptors [--work DIR] [--reps R]\n"
                    "       tarsivel_bench fixture --out DIR --plugins N --types M\n"
                    "       tarsivel_bench once --resources DIR [--library FILE]\n");
        return 0;
    }
    // Any other arguments, unknown ones included, run the default benchmark.
    return runBench(argc, argv, args);
}
