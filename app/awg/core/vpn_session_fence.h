#pragma once
// A guard that keeps a step of the tunnel runtime inside its session: made of
// a check whether the session is still current and an optional check whether
// the system refused the tunnel.
//
// UI thread only. It does not cancel the action it guards: a fenced action
// runs to its end, and only its result is dropped.
#include "base/async/future.h"

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace lumvale {

inline constexpr char kVpnSessionCancelledOperationId[] = "vpn-session-cancelled";
inline constexpr char kVpnNotAuthorized[] = "VPN_NOT_AUTHORIZED";

class VpnSessionFence {
public:
    explicit VpnSessionFence(std::function<bool()> sessionCurrent, std::function<bool()> permissionDenied = {});

    // Returns while the session is current. Otherwise throws TunnelStateError
    // "VPN_NOT_AUTHORIZED" when the permission check reports denial, else
    // StaleVpnOperationException "vpn-session-cancelled".
    void check() const;

    // Checks, awaits the action, checks again and answers its result. When
    // the action fails, the check runs first: its error replaces the action's.
    // Every failure, a first check's included, arrives through the future.
    template <class Action>
    auto run(Action action) const -> std::invoke_result_t<Action>;

private:
    template <class Action>
    static auto runFenced(VpnSessionFence fence, Action action) -> std::invoke_result_t<Action>;

    std::function<bool()> _sessionCurrent;
    std::function<bool()> _permissionDenied;
};

template <class Action>
auto VpnSessionFence::run(Action action) const -> std::invoke_result_t<Action> {
    return runFenced(*this, std::move(action));
}

template <class Action>
auto VpnSessionFence::runFenced(VpnSessionFence fence, Action action) -> std::invoke_result_t<Action> {
    using T = typename std::invoke_result_t<Action>::value_type;
    fence.check();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await action();
        } catch (...) {
            failure = std::current_exception();
        }
        fence.check();
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<T> value;
        try {
            value = co_await action();
        } catch (...) {
            failure = std::current_exception();
        }
        fence.check();
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*value);
    }
}

}  // namespace lumvale
