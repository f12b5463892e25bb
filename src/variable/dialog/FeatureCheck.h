#pragma once
#include "variable/HostTypes.h"

namespace vq {
namespace variable {
namespace dialog {

// Whether the feature supports the data type: asked of the feature's first
// validator of the newer kind (with a configuration), else of its first one of
// the older kind; a feature with neither supports every data type.
bool supportsDataType(Feature* feature, ZtVariant* dataType, Configuration* configuration);

} // namespace dialog
} // namespace variable
} // namespace vq
