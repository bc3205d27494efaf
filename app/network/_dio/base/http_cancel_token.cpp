/*
 * Stores the reason and the listeners in state shared by a token's copies; cancelling records the
 * reason, then runs the listeners in the order of their ids.
 */
#include "app/network/_dio/base/http_cancel_token.h"

namespace lumvale {

HttpCancelToken::HttpCancelToken() : _state(std::make_shared<State>()) {}

void HttpCancelToken::cancel(std::string reason) {
    if (_state->reason) return;
    _state->reason = std::move(reason);
    // Moved out first, so a listener that removes itself or another does not change the map being
    // walked.
    auto listeners = std::move(_state->listeners);
    _state->listeners.clear();
    for (auto& [id, listener] : listeners) listener();
}

std::uint64_t HttpCancelToken::addListener(Listener listener) {
    const std::uint64_t id = _state->nextId++;
    if (_state->reason) {
        listener();
        return id;
    }
    _state->listeners.emplace(id, std::move(listener));
    return id;
}

void HttpCancelToken::removeListener(std::uint64_t id) { _state->listeners.erase(id); }

}  // namespace lumvale
