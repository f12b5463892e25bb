#pragma once
// The library's lock (recursive) and its scope guard.
namespace win {
struct CRITICAL_SECTION;
}

namespace vq {
namespace qel {
namespace osdep {

class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter();
    void leave();

private:
    win::CRITICAL_SECTION* section;
};

// Enters on construction and leaves on destruction, exceptions included.
class ScopedLock {
public:
    explicit ScopedLock(CriticalSection& lock);
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection* lock;
};

} // namespace osdep
} // namespace qel
} // namespace vq
