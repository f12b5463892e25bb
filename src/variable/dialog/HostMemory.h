#pragma once
// Texts and buffers that the host helper hands over are freed with the host's
// DSDisposePtr; a null pointer is passed on as well.
namespace vq {
namespace variable {
namespace dialog {

void disposeHostPtr(void* pointer);

class HostPtrGuard {
public:
    explicit HostPtrGuard(void* hostPointer) : pointer(hostPointer) {}
    ~HostPtrGuard() { disposeHostPtr(pointer); }
    HostPtrGuard(const HostPtrGuard&) = delete;
    HostPtrGuard& operator=(const HostPtrGuard&) = delete;

private:
    void* pointer;
};

} // namespace dialog
} // namespace variable
} // namespace vq
