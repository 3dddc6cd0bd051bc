// Owning smart pointer for COM interfaces: one holder, one reference, released once.
#pragma once

#include <objbase.h>

#include <utility>

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already owns.
    static ComPtr Adopt(T* raw) { ComPtr p; p.ptr_ = raw; return p; }
    // Adds a reference of its own.
    static ComPtr Share(T* raw) { if (raw) raw->AddRef(); return Adopt(raw); }

    ComPtr(const ComPtr& other) : ptr_(other.ptr_) { if (ptr_) ptr_->AddRef(); }
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(const ComPtr& other) {
        if (this != &other) { ComPtr copy(other); Swap(copy); }
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) { Reset(); ptr_ = std::exchange(other.ptr_, nullptr); }
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) { Reset(); return *this; }
    ~ComPtr() { Reset(); }

    T* Get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // Releases what is held and hands out the slot for an out-parameter.
    T** Put() { Reset(); return &ptr_; }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    void Reset() {
        if (T* old = std::exchange(ptr_, nullptr)) old->Release();
    }
    // Gives the reference away; the caller now owns it.
    T* Detach() { return std::exchange(ptr_, nullptr); }
    void Swap(ComPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

    template <typename U>
    HRESULT As(ComPtr<U>& out) const {
        if (!ptr_) { out.Reset(); return E_POINTER; }
        return ptr_->QueryInterface(__uuidof(U), out.PutVoid());
    }
    template <typename U>
    ComPtr<U> As() const {
        ComPtr<U> out;
        As(out);
        return out;
    }

private:
    T* ptr_ = nullptr;
};

// True when both pointers lead to the same COM object (identity through IUnknown).
template <typename A, typename B>
bool IsSameObject(const ComPtr<A>& a, const ComPtr<B>& b) {
    if (!a || !b) return false;
    ComPtr<IUnknown> ua = a.template As<IUnknown>();
    ComPtr<IUnknown> ub = b.template As<IUnknown>();
    return ua && ua.Get() == ub.Get();
}
