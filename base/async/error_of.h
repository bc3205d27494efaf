#pragma once
// Tells what kind of error an exception_ptr holds without letting it escape.
#include <exception>
#include <string>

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

// The error's text form: a std::exception's `what()`, else "Unknown error".
inline std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace base
