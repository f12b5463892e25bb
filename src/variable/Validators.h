#pragma once
// Validators that a feature offers to say which data types it supports. A
// feature lists them under these interface ids as IRefCounted objects; the
// caller reaches the validator by a dynamic cast and borrows it.
#include "variable/HostTypes.h"
#include "vq/qel/Export.h"

namespace vq::variable {

inline constexpr vq::qel::WChar kVariablePropertyGroupValidatorIid[] =
    u"vq.variable.varprop.VariablePropertyGroupValidator";
inline constexpr vq::qel::WChar kVariablePropertyGroupValidator2Iid[] =
    u"vq.variable.varprop.VariablePropertyGroupValidator2";

class VQ_SHARED VariablePropertyGroupValidator : public vq::qel::IRefCounted {
public:
    virtual bool validate(ZtVariant* dataType) = 0;

protected:
    ~VariablePropertyGroupValidator() = default;
};

// Also sees the configuration the data type belongs to.
class VQ_SHARED VariablePropertyGroupValidator2 : public vq::qel::IRefCounted {
public:
    virtual bool validate(ZtVariant* dataType, Configuration* configuration) = 0;

protected:
    ~VariablePropertyGroupValidator2() = default;
};

} // namespace vq::variable
