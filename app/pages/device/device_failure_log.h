#pragma once
// How the device pages' controllers log what went wrong: one "Device" record, written
// to the log file, with the controller's name, the error and the stack.
#include "base/async/future.h"
#include "base/json.h"

#include <functional>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {
class AuthStore;
}

namespace lumvale::device_failure {

std::string describe(std::exception_ptr error);
// `owner` + ": " + prefix + error, a line break and the stack.
void log(std::string_view owner, const std::string& prefix, const std::string& error);

// Whether the error is the HTTP layer's cancellation, or any HTTP-layer error.
bool isCancellation(std::exception_ptr error);
bool isHttpError(std::exception_ptr error);
// What the work threw, or null once it completed normally.
base::Future<std::exception_ptr> failureOf(base::Future<void> work);
// The signed-in account's trimmed id, which keys the device pages' caches; none
// without storage or a stored user.
std::optional<std::string> cacheAccountId(const AuthStore* authStore);

// `log` for one controller.
struct Logger {
    std::string_view owner;
    void operator()(const std::string& prefix, const std::string& error) const { log(owner, prefix, error); }
};

// The cache `read` gives; none when there is none or the read failed, which is
// logged as `prefix` and the error.
base::Future<std::optional<base::Json>> readCacheLogged(std::function<base::Future<std::optional<base::Json>>()> read,
                                                        Logger log, std::string prefix);

}  // namespace lumvale::device_failure
