#pragma once
// Every plug-in library object that was made, loaded or not, in the order
// made. The application's teardown deletes them (unloading each module) once
// no object made by their code is left.
#include <vector>

namespace vq::qel::osdep {
class SharedLibrary;
}

namespace vq::variable::dialog {

extern std::vector<vq::qel::osdep::SharedLibrary*> g_sharedLibraries;

// Deletes every listed library object in list order, then empties the list.
void freeSharedLibraries();

} // namespace vq::variable::dialog
