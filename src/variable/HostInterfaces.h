#pragma once
// Every host interface the library calls, in one include.
#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/HostDialogServices.h"
#include "variable/HostNameLockService.h"
#include "variable/Validators.h"
#include "variable/ZTHelper.h"
