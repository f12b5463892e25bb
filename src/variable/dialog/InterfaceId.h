#pragma once
// The interface-id table: the interface ids that plug-in objects are declared
// under, by number. Keys compare exactly, case included.
#include "vq/qel/Types.h"

namespace vq::variable::dialog {

constexpr vq::qel::int32 PageInterfaceNumber = 1000;                    // "vq.variable.dialog.Page"
constexpr vq::qel::int32 ConfigurationInterfaceNumber = 1001;           // "vq.variable.Configuration"
constexpr vq::qel::int32 ConfigurationWorkingCopyInterfaceNumber = 1002; // "vq.variable.ConfigurationWorkingCopy"
constexpr vq::qel::int32 UnknownInterfaceNumber = -1;

// The number of `iid`, -1 when the table does not know it (also for null).
// A lookup never adds a row.
vq::qel::int32 interfaceIdNumber(const vq::qel::WChar* iid);

} // namespace vq::variable::dialog
