// The library's two dialog entry points. Nothing thrown inside may reach the
// host: every failure becomes false (ShowTarsivel) or nothing (DestroyTarsivel).
#include "variable/Configuration.h"
#include "variable/HostDialogServices.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/DialogApplication.h"
#include "variable/dialog/Entry.h"
#include "variable/dialog/TarsivelImpl.h"
#include "vq/qel/Export.h"
#include "vq/qel/exception/Exception.h"
#include "win/module.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

using vq::variable::Configuration;
using vq::variable::FeatureRegistry;
using vq::variable::HostDialogServices;
using vq::variable::ZTHelper;
using vq::variable::dialog::DialogApplication;
using vq::variable::dialog::g_application;

namespace {

// Set while the application object is being made: the host and plug-ins are
// called then, and a ShowTarsivel from inside them must not make a second one.
bool constructing = false;

void destroyApplication() noexcept
{
    DialogApplication* app = g_application;
    if (!app)
        return;
    app->tearingDown = true;
    delete app;
    if (g_application == app)
        g_application = nullptr;
}

int currentLoopLevel() noexcept
{
    QThread* thread = QThread::currentThread();
    return thread ? thread->loopLevel() : 0;
}

void teardownWhenSafe(DialogApplication* app) noexcept;

// Dropped when the teardown is no longer put off: the host may unload the
// library after it, and the signal must not call into it then.
QMetaObject::Connection onQuit;

// A deferred teardown runs from a timer after DestroyTarsivel has returned,
// when the host may already have unloaded this library; and unloading the
// last plug-in, which links it, would unmap it under its own code. So the
// library keeps itself loaded for the rest of the process from then on.
void keepLibraryLoaded() noexcept
{
    static bool pinned = false;
    if (pinned)
        return;
    win::HMODULE self = nullptr;
    pinned = win::GetModuleHandleExW(
        win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | win::GET_MODULE_HANDLE_EX_FLAG_PIN,
        reinterpret_cast<win::LPCWSTR>(&keepLibraryLoaded), &self) != win::FALSE;
}

void finishDeferredTeardown() noexcept;

// One look at a time is queued: each DestroyTarsivel while the teardown is put
// off queues one again, in case the last could not be.
bool lookQueued = false;

void lookAgainLater(int milliseconds) noexcept
{
    if (lookQueued || !QCoreApplication::instance())
        return;
    try {
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), [] {
            lookQueued = false;
            finishDeferredTeardown();
        });
        lookQueued = true;
    } catch (...) {
        // The next DestroyTarsivel, or the host's quitting, looks again.
    }
}

// Finishes a deferred teardown once control is back below the loop it was
// asked from; until then it looks again a little later.
void finishDeferredTeardown() noexcept
{
    DialogApplication* app = g_application;
    if (!app || !app->teardownDeferred || app->tearingDown || app->running)
        return;
    if (currentLoopLevel() > app->teardownLevel) {
        lookAgainLater(5);
        return;
    }
    app->teardownDeferred = false;
    QObject::disconnect(onQuit);
    onQuit = QMetaObject::Connection();
    teardownWhenSafe(app);
}

// Once the host's last loop has returned, every loop above it has too: a
// teardown put off until then is finished, even if no loop runs again.
void finishOnQuit() noexcept
{
    if (onQuit)
        return;
    try {
        onQuit = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                  [] { finishDeferredTeardown(); });
    } catch (...) {
        // Then only a loop running again finishes it.
    }
}

// Tears the application down now, unless a loop runs below this call that
// the host did not begin (a page's box, menu or local loop, or any loop of
// code that an event ran since the last run): deleting the widgets it stands
// on, or unloading the plug-in whose code began it, would pull them from under
// it. Then the page's windows are ended and the teardown is finished as soon
// as control is back in the host's loop, as a teardown asked for during a run
// is finished when the run ends.
void teardownWhenSafe(DialogApplication* app) noexcept
{
    try {
        vq::variable::dialog::TarsivelImpl* dialog = app->tarsivel();
        const int level = currentLoopLevel();
        const int below =
            dialog ? std::min(dialog->lowestWindowLevel(level), dialog->hostLoopLevel(level)) : level;
        if (below < level && QCoreApplication::instance()) {
            dialog->endWindows();
            app->teardownLevel = app->teardownDeferred ? std::min(app->teardownLevel, below) : below;
            if (!app->teardownDeferred) {
                // Unpinned, the teardown is still deferred: deleting the box
                // under its own loop is the surer crash, while the host may
                // yet keep the library loaded. Nothing better can be done.
                keepLibraryLoaded();
                app->teardownDeferred = true;
                lookAgainLater(0);
                finishOnQuit();
            }
            return;
        }
    } catch (...) {
        // Marked deferred, a later look finishes it; unmarked, the teardown
        // goes on now.
        if (app->teardownDeferred)
            return;
    }
    destroyApplication();
}

// Releases the services exactly once, whichever way the call ends.
struct ServicesReference {
    HostDialogServices* services;
    ~ServicesReference()
    {
        if (services)
            services->Release();
    }
};

// Marks the run; a teardown asked for during it is carried out at its end.
struct RunMark {
    DialogApplication* app;
    explicit RunMark(DialogApplication* running) : app(running) { app->running = true; }
    ~RunMark()
    {
        app->running = false;
        if (app->destroyPending && g_application == app)
            teardownWhenSafe(app);
    }
};

} // namespace

VQ_EXPORT bool ShowTarsivel(win::IUnknown* host, Configuration* source,
                            FeatureRegistry* featureRegistry, ZTHelper* helper, bool readOnly)
{
    if (!host || !source || constructing)
        return false;
    if (g_application
        && (g_application->running || g_application->tearingDown || g_application->teardownDeferred))
        return false;
    if (!g_application && !helper)
        return false;
    try {
        HostDialogServices* services = nullptr;
        const win::HRESULT hr =
            host->QueryInterface(vq::variable::IID_HostDialogServices, reinterpret_cast<void**>(&services));
        ServicesReference reference{services};
        if (win::FAILED(hr) || !services)
            return false;
        try {
            if (!g_application) {
                struct Constructing {
                    Constructing() { constructing = true; }
                    ~Constructing() { constructing = false; }
                } mark;
                auto* app = new DialogApplication(services, featureRegistry, helper);
                g_application = app;
            }
            vq::variable::dialog::TarsivelImpl* dialog = g_application->tarsivel();
            if (!dialog)
                return false;
            RunMark run(g_application);
            return dialog->execute(source, readOnly) == 1;
        } catch (const vq::qel::exception::Exception&) {
            // A failure is never reported as "accepted".
            return false;
        }
    } catch (...) {
        return false;
    }
}

VQ_EXPORT void DestroyTarsivel()
{
    DialogApplication* app = g_application;
    if (!app || app->tearingDown)
        return;
    // A teardown put off finishes the work by itself: the windows it ended
    // may still be unwinding, out of sight.
    if (app->teardownDeferred) {
        lookAgainLater(0);
        return;
    }
    try {
        if (app->running) {
            // Never delete the dialog under its own modal loop: end the run,
            // and let ShowTarsivel finish the teardown once it returns.
            app->destroyPending = true;
            if (vq::variable::dialog::TarsivelImpl* dialog = app->tarsivel())
                dialog->abandonRun();
            return;
        }
    } catch (...) {
    }
    teardownWhenSafe(app);
}
