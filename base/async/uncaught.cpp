/*
 * Keeps one process-wide error handler behind a mutex and falls back to standard error when none
 * is set or the handler itself throws.
 */
#include "base/async/uncaught.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace base {
namespace {
// A function-local static is built on first use, so static initialisers in other source files can
// already call in here.
std::mutex& handlerMutex() {
    static std::mutex m;
    return m;
}
UncaughtErrorHandler& handlerSlot() {
    static UncaughtErrorHandler h;
    return h;
}
}  // namespace

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    std::lock_guard lock(handlerMutex());
    UncaughtErrorHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

const char* describeException(std::exception_ptr error) noexcept {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
    return "no error";
}

void reportUncaughtError(std::exception_ptr error) noexcept {
    UncaughtErrorHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        // Copied under the lock but called after its release: the mutex isn't recursive, so a
        // handler that called setUncaughtErrorHandler would otherwise deadlock.
        handler = handlerSlot();
    }
    try {
        if (handler) {
            handler(error);
            return;
        }
    } catch (...) {
        // A failing handler must not take the process down; fall through to stderr.
    }
    std::fprintf(stderr, "Uncaught asynchronous error: %s\n", describeException(error));
}

}  // namespace base
