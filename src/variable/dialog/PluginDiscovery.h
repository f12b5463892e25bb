#pragma once
// Finding the plug-ins: every sub-folder of dialog/variable/Qt/plugins below
// the host's resource folder may hold one descriptor "plugin.xml".
#include <vector>

#include "variable/dialog/Plugin.h"
#include "vq/qel/RefPointer.h"
#include "vq/qel/Types.h"

namespace vq::variable {
class ZTHelper;
}

namespace vq::variable::dialog {

class QtPlugin;
class SchemaValidatingParser;

// Appends each plug-in found, in file-system order of the sub-folders (no
// recursion), holding one reference each. A helper that cannot name its
// resource folder, or a missing plugins root, adds nothing. A folder whose
// name holds a backslash or is not valid UTF-8 is no plug-in folder. Failures of the
// host path text or of memory throw; plug-ins appended before stay.
void loadPlugins(vq::variable::ZTHelper* helper, std::vector<vq::qel::RefPointer<Plugin>>& plugins);

// The plug-in of one folder with count 0, or null when the folder holds no
// single "plugin*.xml" named "plugin.xml" (any case), its descriptor cannot
// be used or its library's "GetInterface" throws. Any other exception deletes
// the half-made plug-in and passes on.
QtPlugin* loadPluginFromFolder(const vq::qel::WChar* folder);
// The same with the parser of the whole discovery.
QtPlugin* loadPluginFromFolder(const vq::qel::WChar* folder, SchemaValidatingParser& parser);

} // namespace vq::variable::dialog
