#pragma once

namespace runner::win32 {

// COM for the calling thread as a single-threaded apartment, for as long as the object lives.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    bool initialized() const { return _initialized; }

private:
    bool _initialized;
};

}  // namespace runner::win32
