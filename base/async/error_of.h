#pragma once
// Tells what kind of error an exception_ptr holds without letting it escape.
#include <exception>

namespace base {

// Whether `error` is an E (or derives from it); false for no error.
template <class E>
bool isErrorOf(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace base
