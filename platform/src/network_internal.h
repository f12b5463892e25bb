#pragma once
// Remote connections ("\\machine\ipc$") that a remote registry connection
// opens and the built-in "mpr.dll" cancels.
#include <string>

namespace win {
namespace detail {

void addRemoteConnection(const std::u16string& name);
unsigned remoteConnectionCount();

} // namespace detail
} // namespace win
