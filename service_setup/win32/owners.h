#pragma once
// Owners of system handles and buffers: each releases what it holds when it
// goes away, on every path. Thread rule: one thread per owner.
#include <windows.h>

#include <utility>

namespace lumvale::service_setup {

// A value owner; `Traits` gives the empty value and the release function.
template <typename Traits>
class Owned {
public:
    using Value = typename Traits::Value;

    Owned() = default;
    explicit Owned(Value value) : _value(value) {}
    Owned(Owned&& other) noexcept : _value(std::exchange(other._value, Traits::Empty())) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other._value, Traits::Empty()));
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    Value get() const { return _value; }
    bool valid() const { return _value != Traits::Empty(); }
    void reset(Value value = Traits::Empty()) {
        if (_value != Traits::Empty()) {
            Traits::Release(_value);
        }
        _value = value;
    }

private:
    Value _value = Traits::Empty();
};

struct FileHandleTraits {
    using Value = HANDLE;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Release(HANDLE handle) { CloseHandle(handle); }
};
struct KernelHandleTraits {
    using Value = HANDLE;
    static HANDLE Empty() { return nullptr; }
    static void Release(HANDLE handle) { CloseHandle(handle); }
};
struct FindHandleTraits {
    using Value = HANDLE;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Release(HANDLE handle) { FindClose(handle); }
};
struct LocalMemoryTraits {
    using Value = void*;
    static void* Empty() { return nullptr; }
    static void Release(void* memory) { LocalFree(memory); }
};

// A file or folder handle from CreateFileW (INVALID_HANDLE_VALUE is empty).
using FileHandle = Owned<FileHandleTraits>;
// A process, thread or NT file handle (null is empty).
using KernelHandle = Owned<KernelHandleTraits>;
// A directory listing.
using FindHandle = Owned<FindHandleTraits>;
// Memory the system allocated with LocalAlloc (descriptors, SIDs, texts).
using LocalMemoryHolder = Owned<LocalMemoryTraits>;

}  // namespace lumvale::service_setup
