#pragma once
// How a value that an earlier version of the application stored is turned into
// what its new owner saves. The earlier preferences kept texts, integers, bools
// and lists, and some records as JSON text; a record may also arrive as the
// JSON object itself, and both are read alike. A text that should hold JSON
// and does not, and a record with a member of the wrong kind, are damaged
// (StoredValueFormatError, the only error here): the migration step then fails
// and keeps the legacy key. Only a list's damaged network is left out instead,
// so that one bad element does not cost the others.
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/_models/user.h"
#include "base/json.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

namespace legacy_conversion {

// Its text form (a text unchanged, anything else as compact JSON); null stays none.
std::optional<std::string> text(const base::Json& raw);
// An integer stays; anything else is parsed from its text form; none when that fails.
std::optional<std::int64_t> integer(const base::Json& raw);
// A bool stays; anything else is true only when its text form is "true".
bool flag(const base::Json& raw);
// The text form of each element of a list; anything else gives an empty list.
std::vector<std::string> textList(const base::Json& raw);
// Told of each network of a list that is left out as damaged: its index in the
// list and why (the member and the kind it needs, never a value).
using DamagedElement = std::function<void(std::size_t index, const std::string& reason)>;
// Elements that are texts are parsed as JSON first; those that are then objects
// become networks, the others are dropped. A network with a member of the wrong
// kind is dropped and told to `damaged`. Anything but a list gives an empty list.
std::vector<NetworkConnectInfoM> networkList(const base::Json& raw, const DamagedElement& damaged);
// A text is parsed as JSON first; an object becomes the user, anything else none.
// A user with a member of the wrong kind is damaged.
std::optional<User> user(const base::Json& raw);
// A text is parsed as JSON first; an object is copied, anything else gives none.
std::optional<base::Json> object(const base::Json& raw);

}  // namespace legacy_conversion

}  // namespace lumvale
