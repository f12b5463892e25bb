#pragma once
// Host text handles and host paths read into the library's strings.
#include "hostlink/HostTypes.h"
#include "vq/qel/String.h"
#include "vq/qel/WString.h"

namespace vq::qel::zt {

// Where the path conversions stamp their exceptions.
constexpr const char* kThrowIfZTErrorFile = "vq/qel/zt/ThrowIfZTError";
constexpr int32 kPathToTextLine = 75;

// The bytes of a text handle. False for a null handle, a null block and a
// count that is not positive (a negative count is malformed: no text).
bool handleText(HostTextHandle handle, const char** first, const char** last) noexcept;

// The text of a handle, bytes as they are; empty when handleText is false.
String textFromHandle(HostTextHandle handle);

// The text of the host path *path: form 1 the file-system form, form 0 the
// display form. A host error throws ZTErrorException (with the handle freed).
String pathToText(HostPath* path, int32 form);
// pathToText converted from ANSI to wide text.
WString pathToWText(HostPath* path, int32 form);

// Frees the handle in `slot` (if any) with DSDisposeHandle when the scope ends,
// whatever the result; release() hands the duty back.
class HostTextHandleGuard {
public:
    explicit HostTextHandleGuard(HostTextHandle& slot) noexcept : slot_(&slot) {}
    ~HostTextHandleGuard();
    HostTextHandleGuard(const HostTextHandleGuard&) = delete;
    HostTextHandleGuard& operator=(const HostTextHandleGuard&) = delete;
    void release() noexcept { slot_ = nullptr; }

private:
    HostTextHandle* slot_;
};

// Gives the host path back with FDestroyPath when the scope ends, whichever
// way it ends; get() is the slot the host fills.
class HostPathGuard {
public:
    explicit HostPathGuard(HostPath value) noexcept : value_(value) {}
    ~HostPathGuard();
    HostPathGuard(const HostPathGuard&) = delete;
    HostPathGuard& operator=(const HostPathGuard&) = delete;
    HostPath& get() noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != nullptr; }

private:
    HostPath value_;
};

} // namespace vq::qel::zt
