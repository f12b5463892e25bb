#pragma once
// The exports through which the host steers the host-module lookup. They take
// effect on the next host call; a null module or the index 0xFFFFFFFF switches
// the rule off again.
#include "vq/qel/Export.h"
#include "win/types.h"

VQ_EXPORT void SetZTRTModule(win::HMODULE module);
VQ_EXPORT void SetZTRTTLSIndex(win::DWORD index);
// One empty function exported under both names.
VQ_EXPORT void SetZTRTModuleHook(win::HMODULE module);
VQ_EXPORT void SetZTRTTLSIndexHook(win::DWORD index);

namespace vq::qel::zt {
// The current settings (tests).
win::HMODULE hostModuleSetting();
win::DWORD hostModuleTlsIndexSetting();
} // namespace vq::qel::zt
