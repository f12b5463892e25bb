#pragma once
// Forward declarations of the host's configuration objects and the host data
// they pass, so that headers can name them without pulling in each other.
#include <cstdint>

#include "hostlink/HostTypes.h"
#include "vq/qel/DLLVector.h"
#include "vq/qel/IRefCounted.h"
#include "vq/qel/String.h"
#include "vq/qel/WChar.h"
#include "vq/qel/WString.h"

class QDialog;

namespace vq::variable {

class Configuration;
class FeatureRegistry;
class Feature;
class AttributeGroup;
class VariableType;
class ConfigurationContext;
class VariableMapping;
class VariableMappingSupportedAttribute;
class AttributeValueAccessor;
struct AttributeValue;
class DefaultValue;
struct DefaultValueEntry;
class VariablePropertyGroupValidator;
class VariablePropertyGroupValidator2;
class ZTHelper;
class ZTHelper2;
class HostDialogServices;
class HostNameLockService;

namespace dialog {
class Page;
} // namespace dialog

} // namespace vq::variable
