#pragma once
// Exceptions with which a page refuses to save itself; when a page is being
// switched off the dialog ignores them.
#include "vq/qel/Export.h"
#include "vq/qel/exception/Exception.h"

namespace vq {
namespace variable {
namespace dialog {
namespace exception {

class VQ_SHARED InvalidConfiguration : public vq::qel::exception::Exception {
public:
    const char* what() const noexcept override { return "invalid configuration"; }
};

class VQ_SHARED UserError : public vq::qel::exception::Exception {
public:
    const char* what() const noexcept override { return "user error"; }
};

} // namespace exception
} // namespace dialog
} // namespace variable
} // namespace vq
