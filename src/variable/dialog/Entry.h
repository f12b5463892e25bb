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
VQ_EXPORT void DestroyTarsivel();
