#pragma once
// The process-wide application object, made by the first ShowTarsivel that
// gets the host's dialog services and torn down by DestroyTarsivel.
#include "variable/HostTypes.h"
#include "variable/dialog/Plugin.h"
#include "vq/qel/RefPointer.h"
#include "vq/qel/Types.h"
#include "win/types.h"

#include <QString>

#include <functional>
#include <vector>

class QDialog;

namespace vq {
namespace variable {
namespace dialog {

class TarsivelImpl;

class DialogApplication {
public:
    // Loads the plug-ins, has the host install the translation and make the
    // dialog, and copies the help sub-folder. Undoes itself when a step throws.
    DialogApplication(HostDialogServices* services, FeatureRegistry* featureRegistry,
                      ZTHelper* helper);
    // Plug-ins first, then the dialog (through a DestroyEvent), then the
    // plug-in libraries, then the helper.
    ~DialogApplication();

    DialogApplication(const DialogApplication&) = delete;
    DialogApplication& operator=(const DialogApplication&) = delete;

    void loadPlugins();
    // Tests put their own plug-ins in place of the discovered ones; an empty
    // function restores discovery.
    using PluginLoader =
        std::function<void(ZTHelper* helper, std::vector<vq::qel::RefPointer<Plugin>>& plugins)>;
    static void setPluginLoader(PluginLoader loader);
    // The critical box "Zantrel error code %1: %2".
    void showHostError(vq::qel::int32 code);

    // The dialog the host stored, when it is ours.
    TarsivelImpl* tarsivel() const;

    QDialog* dialog = nullptr;
    std::vector<vq::qel::RefPointer<Plugin>> plugins;
    FeatureRegistry* featureRegistry = nullptr;
    vq::qel::RefPointer<ZTHelper> helper;
    QString helpSubfolder;

    // A run of the dialog is in progress; DestroyTarsivel then only asks for
    // the teardown, which the run's ShowTarsivel completes.
    bool running = false;
    bool destroyPending = false;
    bool tearingDown = false;
    // A teardown asked for from inside a loop that a window over the dialog
    // runs: it is finished once control is back at `teardownLevel` or below.
    bool teardownDeferred = false;
    int teardownLevel = 0;

private:
    void teardown() noexcept;
    // Through a DestroyEvent; directly when that way fails.
    void destroyDialog() noexcept;
};

extern DialogApplication* g_application;

// The factory handed to the host: a new dialog with its user interface.
QDialog* createDialog();

} // namespace dialog
} // namespace variable
} // namespace vq
