/*
 * Decides whether a feature accepts a data type by asking only the first validator it lists: the
 * configuration-aware kind when a configuration is given and one is listed, otherwise the older
 * type-only kind. A feature that lists neither accepts every type.
 */
#include "variable/dialog/FeatureCheck.h"

#include "variable/FeatureRegistry.h"
#include "variable/Validators.h"

namespace vq {
namespace variable {
namespace dialog {

bool supportsDataType(Feature* feature, ZtVariant* dataType, Configuration* configuration)
{
    if (!feature)
        return false;
    static const vq::qel::WChar empty[] = u"";
    if (configuration) {
        const auto& newer = feature->getInterfaces(kVariablePropertyGroupValidator2Iid, empty);
        // Once a newer validator is listed, its answer is final and the older validators are never
        // asked.
        if (!newer.empty()) {
            // A host that lists a stranger under the id gets no say.
            auto* validator = dynamic_cast<VariablePropertyGroupValidator2*>(newer[0]);
            return validator ? validator->validate(dataType, configuration) : true;
        }
    }
    // Every call without a configuration comes here, because the newer validator needs one.
    const auto& older = feature->getInterfaces(kVariablePropertyGroupValidatorIid, empty);
    if (older.empty())
        return true;
    auto* validator = dynamic_cast<VariablePropertyGroupValidator*>(older[0]);
    return validator ? validator->validate(dataType) : true;
}

} // namespace dialog
} // namespace variable
} // namespace vq
