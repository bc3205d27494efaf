/*
 * Turns exceptions into log text, yes-or-no answers or plain values, so that controllers can deal
 * with a failure outside a catch block, where co_await is not allowed.
 */
#include "app/pages/device/device_failure_log.h"

#include "app/network/_dio/base/http_error.h"
#include "app/storage/stores/auth_store.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan.h"
#include "app/utils/text_util.h"
#include "base/async/uncaught.h"

namespace lumvale::device_failure {

std::string describe(std::exception_ptr error) { return std::string(base::describeException(error)); }

// The stack is that of the place that logs, not of the place that threw. A fixed text stands in
// when none can be taken.
void log(std::string_view owner, const std::string& prefix, const std::string& error) {
    Logan::error(std::string(owner) + ": " + prefix + error + "\n" +
                     CrashReporter::currentStack().value_or("stack unavailable"),
                 "Device", true);
}

// The type of a stored exception can only be found by throwing it again. The pointer must not be
// null, as rethrowing null is undefined.
bool isCancellation(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpError& http) {
        return http.kind() == HttpErrorKind::cancel;
    } catch (...) {
        return false;
    }
}

bool isHttpError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpError&) {
        return true;
    } catch (...) {
        return false;
    }
}

base::Future<std::exception_ptr> failureOf(base::Future<void> work) {
    std::exception_ptr failure;
    try {
        co_await work;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failure;
}

base::Future<std::optional<base::Json>> readCacheLogged(std::function<base::Future<std::optional<base::Json>>()> read,
                                                        Logger log, std::string prefix) {
    // Filled only in the catch block. The success path returns from inside the try, so the error
    // is set whenever the log call below is reached.
    std::optional<std::string> error;
    try {
        // Called inside the try so that a reader that throws before returning a future is logged
        // as well.
        const base::Future<std::optional<base::Json>> reading = read();
        std::optional<base::Json> cache = co_await reading;
        co_return cache;
    } catch (...) {
        error = describe(std::current_exception());
    }
    log(prefix, *error);
    co_return std::nullopt;
}

// An id made only of whitespace gives an empty string, not an absent value, so callers have to
// test for both.
std::optional<std::string> cacheAccountId(const AuthStore* authStore) {
    if (authStore == nullptr || !authStore->userInfo()) return std::nullopt;
    return text_util::trimmed(authStore->userInfo()->id);
}

}  // namespace lumvale::device_failure
