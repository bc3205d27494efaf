#pragma once
// How a value that an earlier version of the application stored is turned into
// what its new owner saves. The earlier preferences kept texts, integers, bools
// and lists, and some records as JSON text; a record may also arrive as the
// JSON object itself, and both are read alike. Only a text that should hold
// JSON and does not is an error (StoredValueFormatError): the migration step
// then fails and keeps the legacy key.
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/_models/user.h"
#include "base/json.h"

#include <cstdint>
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
// Elements that are texts are parsed as JSON first; those that are then objects
// become networks, the others are dropped. Anything but a list gives an empty list.
std::vector<NetworkConnectInfoM> networkList(const base::Json& raw);
// A text is parsed as JSON first; an object becomes the user, anything else none.
std::optional<User> user(const base::Json& raw);
// A text is parsed as JSON first; an object is copied, anything else gives none.
std::optional<base::Json> object(const base::Json& raw);

}  // namespace legacy_conversion

}  // namespace lumvale
