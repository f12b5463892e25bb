#pragma once
// The host program "ConfigureFXP.zv" that configures a fixed-point type. It
// lies in the host helper's dialog folder (or else in the type folder), runs
// through the host's C interface with the type to start from, and answers
// with the type the user accepted there, if any.
#include "variable/HostTypes.h"
#include "vq/qel/Types.h"

class QWidget;

namespace vq {
namespace variable {
namespace dialog {

class FixedPointProgram {
public:
    // The program's window belongs to `owner` while it runs; null for none.
    FixedPointProgram(ZTHelper* helper, QWidget* owner);

    struct Result {
        // A host error code; 0 when the user accepted or cancelled.
        vq::qel::int32 code = 0;
        // The accepted type, the caller's to destroy; null when cancelled or failed.
        ZtVariant* accepted = nullptr;
    };

    // Runs the program over a copy of `input`, telling it the configuration's
    // flag "Industrial:KVD"; returns when the program has finished.
    Result run(ZtVariant* input, Configuration* configuration);

private:
    ZTHelper* helper;
    QWidget* owner;
};

} // namespace dialog
} // namespace variable
} // namespace vq
