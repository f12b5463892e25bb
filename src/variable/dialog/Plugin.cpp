/*
 * Defines the destructors of the two exceptions getInterfaces throws.
 */
#include "variable/dialog/Plugin.h"

namespace vq::variable::dialog {

Plugin::InvalidInterfaceId::~InvalidInterfaceId() = default;
Plugin::InterfaceNotFound::~InterfaceNotFound() = default;

} // namespace vq::variable::dialog
