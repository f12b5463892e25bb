#pragma once
// The library's dialog entry points as the host calls them.
#include "variable/HostTypes.h"
#include "vq/qel/Export.h"
#include "win/types.h"

// True when the user accepted and the source took the edited working copy.
VQ_EXPORT bool ShowTarsivel(win::IUnknown* host, vq::variable::Configuration* source,
                            vq::variable::FeatureRegistry* featureRegistry,
                            vq::variable::ZTHelper* helper, bool readOnly);
// Tears down everything the library built; a later ShowTarsivel starts afresh.
// Asked for during a run, it ends the run and is finished when the run has
// returned; asked for from inside a loop that a window over the dialog runs
// (a page's own box), it ends that window and is finished as soon as its loop
// and the code that opened it have returned. Until then ShowTarsivel refuses.
// A teardown so deferred keeps the library loaded for the rest of the process,
// whatever the host unloads.
VQ_EXPORT void DestroyTarsivel();
