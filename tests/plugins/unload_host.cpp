// A host that unloads the library as soon as DestroyTarsivel returns, with a
// plug-in page that links the library and opens its own box over the dialog
// after the run (libs/checkpage.cpp). The user changes the page's value and
// presses Cancel, so the page's box opens in the host's loop once
// ShowTarsivel has returned; then:
// - "inside-box": the host's timer calls DestroyTarsivel from inside that box
//   and unloads the library at once; the host's loop runs on until the
//   teardown the library had to put off has finished. The library must then
//   still be loaded (nothing of it may run unmapped, whoever unloads the
//   plug-in that holds it) and must have pinned itself once.
// - "pin-fails": as "inside-box", but the library's pin fails (injected) and
//   the host, which does not unload it early, sees the teardown put off and
//   finished all the same; the unload after it really unloads the library.
// - "twice-inside-box": as "inside-box", but the host's shutdown path and its
//   unload path both call DestroyTarsivel there.
// - "inside-menu", "inside-wait": as "inside-box", but the page runs its own
//   menu, or a short wait in a loop of its own, in place of the box.
// - "until-quit": as "inside-box", but the host first delivers events outside
//   any loop (the page's box opens there), so that the teardown waits for
//   that level; the host then runs its main loop and quits it, and the
//   teardown is finished as the application quits.
// - "at-once": the host calls DestroyTarsivel as soon as ShowTarsivel returns;
//   the box opens and is ended inside that call, and the unload must really
//   unload the library (no pin).
// Either way nothing of the library may be left in the application and every
// stand-in counter must be back. Exit 0 when all holds; a crash is a failure.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "objects/Census.h"
#include "objects/HostModel.h"
#include "objects/LibraryExports.h"
#include "win/memory.h"
#include "win/module.h"
#include "ztrt_test.h"

namespace vv = vq::variable;

namespace {



int g_failures = 0;

void check(bool ok, const char* what)
{
    if (!ok) {
        ++g_failures;
        std::fprintf(stderr, "unload_host: FAILED: %s\n", what);
    }
}

// What the stand-ins have handed out and not taken back.
struct Counter {
    const char* name;
    long long (*read)();
};
const Counter kCounters[] = {
    {"task memory blocks", [] { return static_cast<long long>(win::taskMemLiveBlocks()); }},
    {"BSTRs", [] { return static_cast<long long>(win::bstrLiveCount()); }},
    {"local memory blocks", [] { return static_cast<long long>(win::localMemLiveBlocks()); }},
    {"runtime pointers", []() -> long long { return ztrtTest_livePtrs(); }},
    {"runtime handles", []() -> long long { return ztrtTest_liveHandles(); }},
    {"runtime paths", []() -> long long { return ztrtTest_livePaths(); }},
    {"runtime variants", []() -> long long { return ztrtTest_liveVariants(); }},
    {"runtime bad frees", []() -> long long { return ztrtTest_badFrees(); }},
    {"C-interface references", []() -> long long { return ztrtTest_cinterfaceOpen(); }},
    {"module references", [] { return static_cast<long long>(win::moduleCounters().open()); }},
};
constexpr std::size_t kCounterCount = sizeof kCounters / sizeof kCounters[0];
long long g_before[kCounterCount];

void checkCounters()
{
    for (std::size_t i = 0; i < kCounterCount; ++i) {
        const long long now = kCounters[i].read();
        if (now != g_before[i]) {
            ++g_failures;
            std::fprintf(stderr, "unload_host: FAILED: %s %lld -> %lld\n", kCounters[i].name, g_before[i], now);
        }
    }
}

// Registered before the library is loaded, so it runs after the library's
// static objects have gone.
void checkCountersAtExit()
{
    checkCounters();
    if (g_failures != 0)
        _exit(1);
    std::printf("unload_host: counters back at exit\n");
    std::fflush(stdout);
}

bool dialogLeft()
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->inherits(tsvhost::kDialogClass))
            return true;
    return false;
}

bool stillLoaded(const std::string& library)
{
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Runs the host's loop until `done` holds, or gives up after ten seconds.
template <class Done>
bool runHostLoopUntil(Done done)
{
    QEventLoop loop;
    QTimer poll;
    bool held = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            held = true;
            loop.quit();
        }
    });
    poll.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return held;
}

// Calls back when a message box is shown.
class BoxWatch : public QObject {
public:
    explicit BoxWatch(std::function<void()> shown) : shown_(std::move(shown)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched))
            shown_();
        return false;
    }

private:
    std::function<void()> shown_;
};

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 5 ? argv[1] : "";
    const bool twice = mode == "twice-inside-box";
    const bool insideMenu = mode == "inside-menu";
    const bool insideWait = mode == "inside-wait";
    const bool untilQuit = mode == "until-quit";
    const bool insideBox = mode == "inside-box" || twice || insideMenu || insideWait || untilQuit;
    const bool pinFails = mode == "pin-fails";
    if (!insideBox && !pinFails && mode != "at-once") {
        std::fprintf(stderr, "usage: unload_host inside-box|twice-inside-box|inside-menu|inside-wait|until-quit|pin-fails|at-once "
                             "LIBRARY MODEL RESOURCES\n");
        return 2;
    }
    // What the user types chooses the loop the page runs after the run.
    const QString typed = insideMenu ? QStringLiteral("menu") : insideWait ? QStringLiteral("wait") : QStringLiteral("1000");
    const std::string library = argv[2];
    // The program stands for the host executable; the runtime it links plays
    // that part for the host functions.
    setenv("TSV_HOST_EXECUTABLE_MODULE", "libztrt.so", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string runtimeFolder = (std::filesystem::temp_directory_path() / "tsv-unload-XXXXXX").string();
    if (!mkdtemp(runtimeFolder.data()))
        return 2;
    setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removeFolder{runtimeFolder};

    auto app = std::make_unique<QApplication>(argc, argv);
    for (std::size_t i = 0; i < kCounterCount; ++i)
        g_before[i] = kCounters[i].read();
    const unsigned openBefore = win::moduleCounters().open();
    if (insideBox)
        std::atexit(checkCountersAtExit);
    const unsigned pinsBefore = win::moduleCounters().pinned;
    QString error;
    std::unique_ptr<tsvhost::HostModel> model = tsvhost::HostModel::fromFile(QString::fromLocal8Bit(argv[3]), &error);
    tsvhost::ConfigurationImpl* source = model ? model->makeConfiguration(QString(), &error) : nullptr;
    if (!source) {
        std::fprintf(stderr, "unload_host: %s\n", qPrintable(error));
        return 2;
    }
    const QString resources = QString::fromLocal8Bit(argv[4]);
    tsvhost::HostHelper* helper = model->makeHelper(resources);
    tsvhost::DialogHost* host = model->makeDialogHost(resources);

    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto show = module ? reinterpret_cast<tsvhost::ShowTarsivelFunction>(dlsym(module, "ShowTarsivel")) : nullptr;
    auto destroy = module ? reinterpret_cast<tsvhost::DestroyTarsivelFunction>(dlsym(module, "DestroyTarsivel")) : nullptr;
    if (!show || !destroy) {
        std::fprintf(stderr, "unload_host: cannot load %s\n", library.c_str());
        return 3;
    }

    // The user: a new value on the page, then Cancel, in one go.
    bool edited = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (edited || !modal || !modal->inherits(tsvhost::kDialogClass))
            return;
        auto* value = modal->findChild<QLineEdit*>(QStringLiteral("checkedValue"));
        QAbstractButton* cancel = nullptr;
        for (QDialogButtonBox* box : modal->findChildren<QDialogButtonBox*>())
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QDialogButtonBox::RejectRole)
                    cancel = button;
        if (!value || !cancel)
            return;
        edited = true;
        value->setText(typed);
        cancel->click();
    });
    user.start(10);
    // Nothing here may hang.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        std::fprintf(stderr, "unload_host: FAILED: hung\n");
        _exit(4);
    });
    watchdog.start(30000);

    check(!show(host, source, model->registry(), helper, false), "Cancel ends the run");
    check(edited, "the page's value was changed");
    user.stop();

    // Every box the page opens is counted; the host's shutdown timer fires
    // inside the first loop the page runs above the host's own, and the host
    // unloads the library at once (unless its pin is made to fail).
    int boxes = 0;
    bool destroyed = false;
    BoxWatch watch([&] { ++boxes; });
    qApp->installEventFilter(&watch);
    QTimer shutdown;
    QObject::connect(&shutdown, &QTimer::timeout, [&] {
        // The host's own loop is level 1, or none at all until it quits.
        if (destroyed || QThread::currentThread()->loopLevel() < (untilQuit ? 1 : 2))
            return;
        if (pinFails)
            win::failNextModuleHandleEx();
        destroy();
        if (twice)
            destroy();
        destroyed = true;
        check(dialogLeft(), "the teardown is put off while the page's loop runs");
        check(!show(host, source, model->registry(), helper, false), "no run over a teardown still to finish");
        if (insideBox)
            check(dlclose(module) == 0, "the host unloads the library");
    });
    if (insideBox || pinFails)
        shutdown.start(5);

    if (untilQuit) {
        QCoreApplication::processEvents();
        check(destroyed && dialogLeft(), "the teardown is put off after the box has returned");
        QTimer::singleShot(100, qApp, [&] {
            check(dialogLeft(), "the teardown waits in the host's main loop");
            QCoreApplication::quit();
        });
        app->exec();
        check(!dialogLeft() && win::moduleCounters().open() == openBefore,
              "the teardown finished as the application quit");
        check(boxes == 1, "the page's box opened once");
        check(win::moduleCounters().pinned == pinsBefore + 1, "the library pinned itself once");
    } else if (insideBox || pinFails) {
        check(runHostLoopUntil(
                  [&] { return destroyed && !dialogLeft() && win::moduleCounters().open() == openBefore; }),
              "the teardown finished in the host's loop once the box had returned");
        check(boxes == (insideMenu || insideWait ? 0 : 1), "the page's box opened once");
        if (insideBox) {
            check(win::moduleCounters().pinned == pinsBefore + 1, "the library pinned itself once");
            check(stillLoaded(library), "the library stays loaded");
        } else {
            check(win::moduleCounters().pinned == pinsBefore, "the pin failed");
            check(dlclose(module) == 0, "the host unloads the library");
            check(!stillLoaded(library), "the library is unloaded");
        }
    } else {
        destroy();
        check(boxes == 1, "the page's box opened inside the teardown and was ended");
        check(!dialogLeft(), "the dialog is gone");
        check(dlclose(module) == 0, "the host unloads the library");
        check(win::moduleCounters().pinned == pinsBefore, "an ordinary teardown pins nothing");
        check(!stillLoaded(library), "the library is unloaded");
    }
    qApp->removeEventFilter(&watch);
    watchdog.stop();

    host->Release();
    helper->release();
    source->release();
    model.reset();
    // A pinned library gives back what it holds for its lifetime (the XML
    // parser's memory) when its static objects go, at exit.
    if (!insideBox)
        checkCounters();
    check(tsvhost::Census::liveTotal() == 0 && tsvhost::Census::overReleases() == 0,
          "every host object is given back");
    // Whatever of the library is left in the application runs now.
    app.reset();
    if (g_failures == 0)
        std::printf("unload_host: %s passed\n", mode.c_str());
    return g_failures == 0 ? 0 : 1;
}
