#pragma once
// Masking of secrets and personal data before anything reaches the log file.
//
// Tokens, passwords, keys, cookies, signatures and one-time codes become "<redacted>";
// e-mail addresses, phone numbers, MAC addresses, public keys, identifiers and host
// names are shortened to their edges; IPv4 addresses lose their last octet; IPv6
// addresses keep their first four groups. Texts are UTF-8; lengths are counted in UTF-16
// code units.
//
// Every operation is a pure function: it may run on the UI thread and on the log
// writer's worker at the same time (each thread compiles its own patterns once).
#include "app/utils/logan/logan.h"
#include "base/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class LoganFileSanitizer {
public:
    // The heading of an error block written by the HTTP client's own request logger in
    // log files of earlier versions.
    static constexpr std::string_view kHttpClientErrorBlockMarker = "*** HttpError ***";

    // Free text masked; a text that is, trimmed, a JSON object or array is first masked
    // as a structure and re-encoded compactly.
    static std::string sanitizeText(std::string_view text);

    // A masked copy of a decoded JSON value found under `key` (none: no key). Throws
    // logan_json::NestingTooDeep for a value nested deeper than logan_json::kMaxDepth.
    static base::Json sanitizeStructured(const base::Json& value, std::optional<std::string_view> key = std::nullopt);

    // The masked text form of a value: "" for null, a text as masked, anything else as
    // compact JSON.
    static std::string stringifySanitized(const base::Json& value);

    // Like stringifySanitized, for the body of a reply to `requestPath`: every reply to a
    // sign-in, OAuth sign-in, OAuth binding or two-factor check loses its "info" whole,
    // whatever its code (a success carries the user token there, a -2010 the two-factor
    // challenge token). A text body that holds such a reply object loses it too.
    static std::string stringifySanitizedReply(const base::Json& body, std::string_view requestPath);

    // True for the request paths whose replies carry a token in "info".
    static bool isTokenReplyPath(std::string_view path);

    // The message of one record masked by the rules of its type (none: no type). Never
    // throws: a failure gives "sanitization_failed errorType=" and the failure's type.
    static std::string sanitizeForLog(std::string_view message, std::optional<LoganLogType> type = std::nullopt);

    // A whole log file of an earlier version masked record by record. Never throws, like
    // sanitizeForLog.
    static std::string sanitizeStoredLog(std::string_view text);
};

}  // namespace lumvale
