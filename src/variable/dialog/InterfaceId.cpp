/*
 * Maps interface-id strings to their numbers through a table that the first call fills with three
 * entries; later calls only look it up. Lookup is an exact find on the UTF-16 text, and null or
 * unknown ids give -1.
 */
#include "variable/dialog/InterfaceId.h"

#include <map>
#include <string>

namespace vq::variable::dialog {

namespace {

// Empty at load; filled on first use.
std::map<std::u16string, vq::qel::int32> g_interfaceIds;
bool g_interfaceIdsFilled = false;

} // namespace

vq::qel::int32 interfaceIdNumber(const vq::qel::WChar* iid)
{
    if (!g_interfaceIdsFilled) {
        g_interfaceIds[u"vq.variable.dialog.Page"] = PageInterfaceNumber;
        g_interfaceIds[u"vq.variable.Configuration"] = ConfigurationInterfaceNumber;
        g_interfaceIds[u"vq.variable.ConfigurationWorkingCopy"] = ConfigurationWorkingCopyInterfaceNumber;
        g_interfaceIdsFilled = true;
    }
    if (!iid)
        return UnknownInterfaceNumber;
    const auto found = g_interfaceIds.find(std::u16string(iid));
    return found == g_interfaceIds.end() ? UnknownInterfaceNumber : found->second;
}

} // namespace vq::variable::dialog
