#pragma once
// Owning pointer to a counted object: holds exactly one reference while it is
// not null.
#include <cstddef>
#include <utility>

namespace vq {
namespace qel {

// Tag: the pointer takes over a reference that the caller already holds
// (for instance a new working copy that a host hands over) without addRef.
struct AdoptReference {};
constexpr AdoptReference adoptReference{};

template <class T>
class RefPointer {
public:
    RefPointer() noexcept : pointer(nullptr) {}
    RefPointer(std::nullptr_t) noexcept : pointer(nullptr) {}
    RefPointer(T* object) : pointer(object)
    {
        if (pointer)
            pointer->addRef();
    }
    RefPointer(T* object, AdoptReference) noexcept : pointer(object) {}
    RefPointer(const RefPointer& other) : pointer(other.pointer)
    {
        if (pointer)
            pointer->addRef();
    }
    RefPointer(RefPointer&& other) noexcept : pointer(other.pointer) { other.pointer = nullptr; }
    template <class U>
    RefPointer(const RefPointer<U>& other) : pointer(other.get())
    {
        if (pointer)
            pointer->addRef();
    }
    ~RefPointer()
    {
        if (pointer)
            pointer->release();
    }

    // The new reference is taken before the old one is released, so assigning
    // the object already held is harmless.
    RefPointer& operator=(const RefPointer& other)
    {
        RefPointer temporary(other);
        swap(temporary);
        return *this;
    }
    RefPointer& operator=(T* object)
    {
        RefPointer temporary(object);
        swap(temporary);
        return *this;
    }
    RefPointer& operator=(RefPointer&& other) noexcept
    {
        RefPointer temporary(std::move(other));
        swap(temporary);
        return *this;
    }

    // Takes over a reference that the caller holds; releases the old object.
    static RefPointer adopt(T* object) noexcept { return RefPointer(object, adoptReference); }
    void attach(T* object) noexcept
    {
        RefPointer temporary(object, adoptReference);
        swap(temporary);
    }
    // Gives up the reference without releasing it; the caller now holds it.
    T* detach() noexcept
    {
        T* object = pointer;
        pointer = nullptr;
        return object;
    }
    // Null first, then the release, so the object's destructor never sees
    // a half-reset pointer.
    void reset() noexcept
    {
        T* old = pointer;
        pointer = nullptr;
        if (old)
            old->release();
    }
    void swap(RefPointer& other) noexcept { std::swap(pointer, other.pointer); }

    T* get() const noexcept { return pointer; }
    T* operator->() const noexcept { return pointer; }
    T& operator*() const noexcept { return *pointer; }
    explicit operator bool() const noexcept { return pointer != nullptr; }

private:
    T* pointer;
};

template <class T, class U>
bool operator==(const RefPointer<T>& a, const RefPointer<U>& b) noexcept { return a.get() == b.get(); }
template <class T, class U>
bool operator!=(const RefPointer<T>& a, const RefPointer<U>& b) noexcept { return a.get() != b.get(); }
template <class T>
bool operator==(const RefPointer<T>& a, const T* b) noexcept { return a.get() == b; }
template <class T>
bool operator!=(const RefPointer<T>& a, const T* b) noexcept { return a.get() != b; }
template <class T>
bool operator==(const RefPointer<T>& a, std::nullptr_t) noexcept { return a.get() == nullptr; }
template <class T>
bool operator!=(const RefPointer<T>& a, std::nullptr_t) noexcept { return a.get() != nullptr; }

} // namespace qel
} // namespace vq
