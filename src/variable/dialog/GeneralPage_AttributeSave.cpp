// Saving the General page's attribute user interfaces, each after those of
// the attributes its own attribute depends on.
#include "variable/dialog/AttribUI.h"
#include "variable/dialog/GeneralPage.h"
#include "variable/dialog/HostError.h"

namespace vq {
namespace variable {
namespace dialog {

void GeneralPage::saveAttributeUIs()
{
    const vq::qel::int64 current = variableTypes.current();
    if (current < 0 || static_cast<vq::qel::uint64>(current) >= mappingUIs.size())
        return;
    MappingUI* record = mappingUIs[static_cast<size_t>(current)];
    if (!record)
        return;
    // A copy: saving runs host and plug-in code that must not pull the list away.
    const QList<AttribUI*> uis = record->uis;
    std::vector<const VariableMappingSupportedAttribute*> attributes;
    attributes.reserve(static_cast<size_t>(uis.size()));
    for (AttribUI* ui : uis)
        attributes.push_back(ui ? ui->attribute : nullptr);
    for (vq::qel::uint32 index : attributeSaveOrder(attributes))
        if (AttribUI* ui = uis[static_cast<qsizetype>(index)]) {
            ui->save(workingCopy.get());
            // A refused attribute holds the save: later writes would clear its error.
            throwIfRefused(workingCopy.get());
        }
}

} // namespace dialog
} // namespace variable
} // namespace vq
