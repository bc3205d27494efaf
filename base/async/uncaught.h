#pragma once
// The process-wide handler of errors that nobody awaited: spawned work that
// threw, and failed futures dropped without a listener. The crash reporter
// installs itself here; until then errors are printed to standard error.
#include <exception>
#include <functional>

namespace base {

using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;

// Installs `handler` and returns the previous one (so tests can restore it).
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);

// Hands `error` to the installed handler. Never throws.
void reportUncaughtError(std::exception_ptr error) noexcept;

// One-line description of an exception for diagnostics.
const char* describeException(std::exception_ptr error) noexcept;

}  // namespace base
