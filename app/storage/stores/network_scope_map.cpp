/*
 * Edits one JSON object whose keys are scopes or sub-scopes. scopeOf turns a network id into the
 * key that get, set and removeScope expect; those three use the text as given, without trimming
 * it.
 */
#include "app/storage/stores/network_scope_map.h"

#include "app/storage/stores/network_identity.h"

#include <stdexcept>
#include <string_view>

namespace lumvale {

namespace {

// For scope "n1", the keys "n1" and "n1::a" belong, while "n10" and "n1:a" do not.
bool belongsTo(std::string_view key, const std::string& scope) {
    return key == scope || (key.starts_with(scope) && key.substr(scope.size()).starts_with("::"));
}

}  // namespace

std::string NetworkScopeMap::scopeOf(const std::optional<std::string>& networkId) {
    return network_identity::normalized(networkId).value_or(kGlobalScope);
}

void NetworkScopeMap::assign(base::Json entries) {
    // Checked before the move, so a refused value leaves the old entries, and lookups can rely on
    // an object.
    if (!entries.is_object()) throw std::invalid_argument("a scope map is a JSON object");
    _entries = std::move(entries);
}

std::optional<base::Json> NetworkScopeMap::get(const std::string& scope) const {
    const auto it = _entries.find(scope);
    if (it == _entries.end()) return std::nullopt;
    return *it;
}

void NetworkScopeMap::set(const std::string& scope, std::optional<base::Json> value) {
    if (value) {
        _entries[scope] = std::move(*value);
    } else {
        _entries.erase(scope);
    }
}

void NetworkScopeMap::removeScope(const std::string& scope) {
    for (auto it = _entries.begin(); it != _entries.end();) {
        // erase already returns the next entry, so the loop header must not advance as well.
        it = belongsTo(it.key(), scope) ? _entries.erase(it) : std::next(it);
    }
}

std::optional<std::string> NetworkScopeMap::storedText() const {
    if (_entries.empty()) return std::nullopt;
    return _entries.dump();
}

}  // namespace lumvale
