#pragma once
// The library's dialog exports as a host finds them by name, and the class of
// its main dialog as a host's UI driver recognises the window.
#include "variable/HostTypes.h"
#include "win/types.h"

namespace tsvhost {

using ShowTarsivelFunction = bool (*)(win::IUnknown* host, vq::variable::Configuration* source,
                                      vq::variable::FeatureRegistry* registry, vq::variable::ZTHelper* helper,
                                      bool readOnly);
using DestroyTarsivelFunction = void (*)();

inline constexpr char kDialogClass[] = "vq::variable::dialog::TarsivelImpl";

} // namespace tsvhost
