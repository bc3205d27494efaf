#pragma once
// Lets a caller abandon a request it started. Copies share one state: cancelling
// any copy cancels every request that carries the token. A cancel is reported
// as its own error kind, never as a time-out.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class HttpCancelToken {
public:
    using Listener = std::function<void()>;

    HttpCancelToken();

    // The first call wins; later calls change nothing.
    void cancel(std::string reason = "cancelled");
    bool isCancelled() const { return _state->reason.has_value(); }
    const std::optional<std::string>& reason() const { return _state->reason; }

    // `listener` runs once when the token is cancelled (at once when it already is,
    // so the caller must be ready for that). Returns an id for removeListener.
    std::uint64_t addListener(Listener listener);
    void removeListener(std::uint64_t id);

    // Copies of a token are the same token: they share its state.
    friend bool operator==(const HttpCancelToken& a, const HttpCancelToken& b) { return a._state == b._state; }

private:
    struct State {
        std::optional<std::string> reason;
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, Listener> listeners;
    };
    std::shared_ptr<State> _state;
};

}  // namespace lumvale
