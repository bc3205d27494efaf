#pragma once
// A JSON object kept under one preference key whose entries belong to network
// scopes. A scope is a network id, or "_global" when there is none; owners
// build sub-scopes as "<scope>::<part>", and those belong to the scope too.
#include "base/json.h"

#include <optional>
#include <string>

namespace lumvale {

class NetworkScopeMap {
public:
    static constexpr char kGlobalScope[] = "_global";

    // The trimmed network id, or "_global" when there is none (or only blanks).
    static std::string scopeOf(const std::optional<std::string>& networkId);

    const base::Json& entries() const { return _entries; }
    // Replaces every entry; `entries` must be a JSON object.
    void assign(base::Json entries);

    std::optional<base::Json> get(const std::string& scope) const;
    // None removes the scope's own entry (not its sub-scopes).
    void set(const std::string& scope, std::optional<base::Json> value);
    // Removes the scope's entry and all of its sub-scopes; keeps keys that only
    // begin with the scope's text.
    void removeScope(const std::string& scope);

    // The compact JSON text to store, or none when the map is empty (the key
    // is then removed rather than written as "{}").
    std::optional<std::string> storedText() const;

private:
    base::Json _entries = base::Json::object();
};

}  // namespace lumvale
