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

using vq::variable::Configuration;
using vq::variable::FeatureRegistry;
using vq::variable::HostDialogServices;
using vq::variable::ZTHelper;
using vq::variable::dialog::DialogApplication;
using vq::variable::dialog::g_application;

namespace {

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
            destroyApplication();
    }
};

} // namespace

VQ_EXPORT bool ShowTarsivel(win::IUnknown* host, Configuration* source,
                            FeatureRegistry* featureRegistry, ZTHelper* helper, bool readOnly)
{
    if (!host || !source)
        return false;
    if (g_application && (g_application->running || g_application->tearingDown))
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
    destroyApplication();
}
