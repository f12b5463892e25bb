#pragma once
// A configuration page that belongs to one attribute of a variable mapping.
// The General page shows it in an attribute configuration pane; it is built
// like any other Qt page, and its container is an AttribPageContainer.
#include "variable/dialog/QtPage.h"

namespace vq {
namespace variable {
namespace dialog {

class VQ_SHARED AttribConfPage : public QtPage {
protected:
    AttribConfPage() = default;
    ~AttribConfPage() = default;
};

} // namespace dialog
} // namespace variable
} // namespace vq
