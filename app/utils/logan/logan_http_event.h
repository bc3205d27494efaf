#pragma once
// HTTP events: JSON objects written on one line as network records with the tag "HTTP".
// Every event passes an allow-list, so that only known members with known kinds of
// values reach the log.
#include "base/json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class HttpLogEvent {
public:
    // Transport labels: requests of the ordinary HTTP client, and of the native bypass
    // transport.
    static constexpr std::string_view kClientTransport = "http";
    static constexpr std::string_view kNativeTransport = "native";

    // Longest text (in UTF-16 code units) that is tried as an event.
    static constexpr std::size_t kMaxEventChars = 16384;

    // The re-encoded event when `text` is an acceptable one: at most kMaxEventChars,
    // beginning "{", a JSON object with "schemaVersion" 1 and a known "event". None
    // otherwise.
    static std::optional<std::string> tryEncode(std::string_view text);

    // Compact JSON of project(event).
    static std::string encode(const base::Json& event);

    // A new object: "schemaVersion" 1, then each admitted member of `event` in its order.
    static base::Json project(const base::Json& event);
};

}  // namespace lumvale
