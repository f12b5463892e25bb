#pragma once
// Guard that delete[]s a temporary new[] buffer (conversion buffers, text
// buffers) when its scope ends.
#include <cstddef>

namespace vq {
namespace qel {

template <class T>
class ScopedArray {
public:
    explicit ScopedArray(T* array = nullptr) noexcept : array_(array) {}
    ScopedArray(const ScopedArray&) = delete;
    ScopedArray& operator=(const ScopedArray&) = delete;
    ~ScopedArray() { delete[] array_; }

    T* get() const noexcept { return array_; }
    T& operator[](std::size_t i) const noexcept { return array_[i]; }
    // Deletes the buffer held and takes `array`.
    void reset(T* array = nullptr) noexcept
    {
        T* old = array_;
        array_ = array;
        delete[] old;
    }
    // Gives the buffer up without deleting it.
    T* release() noexcept
    {
        T* array = array_;
        array_ = nullptr;
        return array;
    }

private:
    T* array_;
};

} // namespace qel
} // namespace vq
