/*
 * Holds the process-wide list of plug-in library objects and deletes them in list order.
 */
#include "variable/dialog/PluginLibraries.h"

#include "vq/qel/osdep/SharedLibrary.h"

namespace vq::variable::dialog {

std::vector<vq::qel::osdep::SharedLibrary*> g_sharedLibraries;

void freeSharedLibraries()
{
    for (vq::qel::osdep::SharedLibrary* library : g_sharedLibraries)
        delete library;
    // Emptied so that a later call deletes nothing twice.
    g_sharedLibraries.clear();
}

} // namespace vq::variable::dialog
