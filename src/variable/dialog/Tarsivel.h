#pragma once
// The dialog as pages see it.
#include "vq/qel/Export.h"

namespace vq {
namespace variable {
class FeatureRegistry;
class ZTHelper;

namespace dialog {

class EventManager;
class PageFeedback;

// Lifetime: this object and what it hands out (event manager, feedback,
// feature registry, helper) stay valid from the page's attach until the
// dialog has released its last page; the release happens while they still
// answer, so a page may unregister its listener in its own destructor through
// the pointer it kept. The dialog goes only at teardown, once no loop runs
// over its widgets.
class VQ_SHARED Tarsivel {
public:
    // Pages never delete the dialog.
    virtual ~Tarsivel() {}
    // The application's feature registry, borrowed.
    virtual FeatureRegistry* featureRegistry() = 0;
    // The host helper, borrowed: no reference for the caller.
    virtual ZTHelper* helper() = 0;
    virtual PageFeedback* feedback() = 0;
    virtual EventManager* eventManager() = 0;
    // 0 when the host helper showed the help, otherwise its error. helpFile
    // goes to the host as given, for the host to find; in the runtime host
    // mode it is taken relative to the "help" folder beside the host program,
    // in the sub-folder the host names (each entered only when it exists).
    virtual int showHelp(const char* topic, const char* helpFile) = 0;
};

} // namespace dialog
} // namespace variable
} // namespace vq
