#pragma once
// Reading the gateway device's reply to the upload request: whether the bytes
// received so far form a complete reply, and what it reports (the HTTP status,
// the device's received byte count, and optionally its elapsed time and rate).
// The reply is bytes read as Latin-1, one character per byte, so character and
// byte positions are the same.
//
// Thread rule: plain functions over their arguments, any thread. They keep no
// state; the reply may be any bytes (it comes from a peer).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

struct _SpeedTestResponseMetrics {
    std::int64_t receivedBytes = 0;
    std::optional<std::chrono::microseconds> serverElapsed;  // reported and above zero
    std::optional<double> serverMbps;                        // reported and above zero
};

// The head ends at the first CR LF CR LF, else at the first LF LF.
std::string_view _rawHeaderText(std::string_view reply);
// What follows the head's end, trimmed; empty without a head end.
std::string_view _rawBodyText(std::string_view reply);

// True once a head end and a Content-Length are in and the body holds that many bytes.
bool _hasCompleteRawResponse(std::string_view reply);

// Each gives none when the reply does not carry the value in a usable form; a
// negative value or one that does not fit 64 bits counts as absent.
std::optional<std::int64_t> _parseRawContentLength(std::string_view reply);
std::optional<int> _parseRawStatusCode(std::string_view reply);
std::optional<std::int64_t> _parseReceivedBytes(std::string_view reply);
std::optional<std::chrono::microseconds> _parseServerElapsed(std::string_view reply);
std::optional<double> _parseServerMbps(std::string_view reply);

// Log forms, as UTF-8: the head's non-blank lines joined with ";", and the
// body with white space runs folded, cut to 160 characters and "...".
std::string _rawHeadersSummary(std::string_view reply);
std::string _responseBodyPreview(std::string_view reply);

// The metrics of a 2xx reply. Throws HttpException "Speed test failed with
// status N" (or "null") carrying `uri` for any other status, and
// FormatException "Missing received bytes in response body" for a 2xx reply
// without a count. Each log line it writes goes to `log`.
using SpeedTestLogLine = std::function<void(const std::string&)>;
_SpeedTestResponseMetrics _parseResponseMetrics(const std::string& uri, std::string_view reply,
                                                const SpeedTestLogLine& log);

namespace speed_test_text {

// A Latin-1 text as UTF-8, for log lines.
std::string latin1ToUtf8(std::string_view text);
// "null" for none, else the value's shortest decimal form.
std::string fieldValue(const std::optional<std::int64_t>& value);
std::string fieldValue(const std::optional<double>& value);

}  // namespace speed_test_text

}  // namespace lumvale
