#include "variable/dialog/DialogApplication.h"

#include "variable/HostDialogServices.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/HostMemory.h"
#include "variable/dialog/PluginDiscovery.h"
#include "variable/dialog/PluginLibraries.h"
#include "variable/dialog/Prompt.h"
#include "variable/dialog/TarsivelImpl.h"
#include "vq/qel/osdep/Event.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <memory>

namespace vq {
namespace variable {
namespace dialog {

DialogApplication* g_application = nullptr;

DialogApplication::DialogApplication(HostDialogServices* services,
                                     FeatureRegistry* registry, ZTHelper* hostHelper)
    : featureRegistry(registry)
    , helper(hostHelper)
{
    try {
        loadPlugins();
        services->loadTranslation(u"Tarsivel.qm", 0);
        services->createDialog(&createDialog, &dialog);
        vq::qel::WChar* name = nullptr;
        services->getHelpSubfolder(&name);
        if (name)
            helpSubfolder = QString::fromUtf16(name);
    } catch (...) {
        // Nothing made so far may outlive the failed construction, the dialog
        // that the host stored included.
        teardown();
        throw;
    }
}

DialogApplication::~DialogApplication()
{
    teardown();
}

namespace {
DialogApplication::PluginLoader& pluginLoader()
{
    static DialogApplication::PluginLoader loader;
    return loader;
}
} // namespace

void DialogApplication::setPluginLoader(PluginLoader loader)
{
    pluginLoader() = std::move(loader);
}

void DialogApplication::loadPlugins()
{
    if (pluginLoader())
        pluginLoader()(helper.get(), plugins);
    else
        vq::variable::dialog::loadPlugins(helper.get(), plugins);
}

TarsivelImpl* DialogApplication::tarsivel() const
{
    return qobject_cast<TarsivelImpl*>(dialog);
}

void DialogApplication::teardown() noexcept
{
    tearingDown = true;
    // Each step runs whatever the one before it reported: nothing the library
    // made may stay in the host's application once the teardown returns.
    for (auto& plugin : plugins) {
        try {
            plugin.reset();
        } catch (...) {
        }
    }
    plugins.clear();
    destroyDialog();
    try {
        freeSharedLibraries();
    } catch (...) {
    }
    helpSubfolder.clear();
    helper.reset();
    // With no dialog left there is nothing a box could outlive.
    prompt::allowLoops();
}

void DialogApplication::destroyDialog() noexcept
{
    if (!dialog)
        return;
    QPointer<QDialog> alive;
    bool posted = false;
    try {
        alive = dialog;
        if (QCoreApplication::instance() && qobject_cast<TarsivelImpl*>(dialog)) {
            vq::qel::osdep::Event done(false, false);
            // The dialog goes only in a loop at this level: a loop that a page
            // opens inside this wait (its own box) is ended and unwinds first.
            const int level = QThread::currentThread()->loopLevel();
            bool refused = false;
            QCoreApplication::postEvent(dialog, new TarsivelImpl::DestroyEvent(&done, level, &refused));
            posted = true;
            QEventLoop loop;
            // Also stops when the dialog went some other way, so the wait cannot hang.
            while (!done.isSet() && alive) {
                loop.processEvents(QEventLoop::AllEvents, 1);
                if (refused && !done.isSet() && alive) {
                    refused = false;
                    QCoreApplication::postEvent(dialog, new TarsivelImpl::DestroyEvent(&done, level, &refused));
                }
            }
        } else {
            QDialog* made = dialog;
            dialog = nullptr;
            delete made;
        }
    } catch (...) {
        // The dialog's own deletion below also takes a DestroyEvent still
        // queued for it, whose `done` would outlive this frame.
    }
    if (dialog && (!posted || alive))
        delete dialog;
    dialog = nullptr;
}

void DialogApplication::showHostError(vq::qel::int32 code)
{
    char* text = nullptr;
    if (helper)
        helper->getErrorText(code, &text);
    HostPtrGuard guard(text);
    const QString message = QObject::tr("Zantrel error code %1: %2")
                                .arg(code, 0, 10, QLatin1Char(' '))
                                .arg(fromAnsi(text), 0, QLatin1Char(' '));
    prompt::critical(nullptr, QObject::tr("Error"), message);
}

QDialog* createDialog()
{
    try {
        std::unique_ptr<TarsivelImpl> dialog(new TarsivelImpl);
        dialog->buildUi();
        return dialog.release();
    } catch (...) {
        // Nothing may cross into the host.
        return nullptr;
    }
}

} // namespace dialog
} // namespace variable
} // namespace vq
