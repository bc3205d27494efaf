#pragma once
// Small helpers that the hub controller's source files share; not for other users.
#include "app/network/session/network_session_types.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "base/async/future.h"

#include <exception>
#include <optional>
#include <string>

namespace lumvale::hub_support {

// The log tag of every hub line.
inline const std::string kTag = "VPN";

inline bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// The text trimmed, or none when absent or blank.
inline std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = text_util::trimmed(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// The session failed because the cloud stopped the network, its plan ran out, or it is gone.
inline bool isBusinessFailure(const std::optional<NetworkFailureReason>& reason) {
    return reason == NetworkFailureReason::outOfData || reason == NetworkFailureReason::serverStopped ||
           reason == NetworkFailureReason::removedOrStopped;
}

// Runs `running` detached, its value unused; an error goes to the uncaught-error handler.
template <class T>
void spawnDiscarding(base::Future<T> running) {
    base::spawn([](base::Future<T> work) -> base::Future<void> { co_await work; }(std::move(running)));
}

// The error's text.
std::string describe(const std::exception_ptr& error);
// The error's text, a line break and the current stack, as the hub logs a failure.
std::string describeWithStack(const std::exception_ptr& error);

}  // namespace lumvale::hub_support
