/*
 * Reads the speed test's figures out of a raw HTTP reply, treated as Latin-1 bytes. The reply is
 * split at its first blank line into headers and body; the headers give the status and content
 * length, the body the received bytes, elapsed time and rate. Each parser takes the whole reply
 * and returns nothing for a value it cannot use, and only the final metrics step turns a bad
 * status or a missing byte count into an exception. The header and body texts are views into the
 * reply, so its buffer must outlive them.
 */
#include "app/pages/connection/speed_test/speed_test_reply.h"

#include "app/utils/io_exceptions.h"
#include "app/utils/text_util.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace lumvale {

namespace {

constexpr std::size_t kPreviewLength = 160;
constexpr std::int64_t kFallbackDurationMs = 10000;

// White space of a pattern: ASCII tab to carriage return, space and the
// no-break space (0xA0 in Latin-1).
bool isPatternSpace(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0; }
// White space that trimming removes: the pattern's and next-line (0x85).
bool isTrimSpace(unsigned char c) { return isPatternSpace(c) || c == 0x85; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimLatin1(std::string_view text) {
    while (!text.empty() && isTrimSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && isTrimSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` at `at` begins with the lower-case letters `word`, ignoring case.
bool matchesWordAt(std::string_view text, std::size_t at, std::string_view word) {
    // The subtraction is unsigned, so callers must keep the position within the text; one past the
    // end would wrap and let the loop read outside it.
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (asciiLower(text[at + i]) != word[i]) return false;
    }
    return true;
}

std::size_t skipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && isPatternSpace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

std::size_t skipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && isDigit(text[at])) ++at;
    return at;
}

// Where a head of `reply` ends and how long its separator is, or none.
struct HeadEnd {
    std::size_t at;
    std::size_t separator;
};
std::optional<HeadEnd> headEnd(std::string_view reply) {
    // The CRLF form is sought through the whole reply first, so a bare LF pair counts only when no
    // CRLF pair exists anywhere.
    if (const auto at = reply.find("\r\n\r\n"); at != std::string_view::npos) return HeadEnd{at, 4};
    if (const auto at = reply.find("\n\n"); at != std::string_view::npos) return HeadEnd{at, 2};
    return std::nullopt;
}

// Lines split at LF, a CR before the LF dropped.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result = text_util::split(text, '\n');
    for (auto& line : result) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    return result;
}

std::optional<std::int64_t> nonNegative(std::string_view digits) {
    const auto value = text_util::parseDecimalInt64(digits);
    if (!value || *value < 0) return std::nullopt;
    return value;
}

// The first place where `key`, optional white space, ":" or "=", optional white
// space and a digit stand in `body`; the digit's position.
std::optional<std::size_t> findKeyedNumber(std::string_view body, std::string_view key) {
    for (std::size_t at = 0; at + key.size() <= body.size(); ++at) {
        if (!matchesWordAt(body, at, key)) continue;
        std::size_t i = skipSpaces(body, at + key.size());
        // A key without a separator does not end the search: in "received ok, received=5" the
        // second place is used.
        if (i >= body.size() || (body[i] != ':' && body[i] != '=')) continue;
        i = skipSpaces(body, i + 1);
        // For "received: 12" the key ends at 8, the colon is there, and the position returned is
        // 10.
        if (i < body.size() && isDigit(body[i])) return i;
    }
    return std::nullopt;
}

// The number of the first place where `key`, optional white space, ":" or "=",
// optional white space, a decimal number (digits, optionally "." and digits),
// optional white space and `unit` stand in `body`; taken only when above zero.
std::optional<double> keyedDecimal(std::string_view body, std::string_view key, std::string_view unit) {
    for (std::size_t at = 0; at + key.size() <= body.size(); ++at) {
        if (!matchesWordAt(body, at, key)) continue;
        std::size_t i = skipSpaces(body, at + key.size());
        if (i >= body.size() || (body[i] != ':' && body[i] != '=')) continue;
        const std::size_t start = skipSpaces(body, i + 1);
        std::size_t end = skipDigits(body, start);
        if (end == start) continue;
        // The point is taken only when a digit follows it. In "elapsed=1.25s" the number runs from
        // 8 to 12, and the unit is then expected at 12.
        if (end + 1 < body.size() && body[end] == '.' && isDigit(body[end + 1])) end = skipDigits(body, end + 1);
        const std::size_t after = skipSpaces(body, end);
        // A wrong unit moves the search on, so "elapsed=1250ms" is not read as seconds. Only the
        // start of the unit is compared, so "sec" also satisfies "s".
        if (!matchesWordAt(body, after, unit)) continue;
        double value = 0;
        const auto parsed = std::from_chars(body.data() + start, body.data() + end, value);
        // The first place that matches in full decides: a zero there gives none, without looking
        // further.
        if (parsed.ec != std::errc() || !std::isfinite(value) || value <= 0) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::string_view _rawHeaderText(std::string_view reply) {
    const auto end = headEnd(reply);
    // Without a separator the entire reply counts as headers, while the body is empty.
    return end ? reply.substr(0, end->at) : reply;
}

std::string_view _rawBodyText(std::string_view reply) {
    const auto end = headEnd(reply);
    return end ? trimLatin1(reply.substr(end->at + end->separator)) : std::string_view();
}

bool _hasCompleteRawResponse(std::string_view reply) {
    if (reply.empty()) return false;
    const auto end = headEnd(reply);
    if (!end) return false;
    // A reply without a usable content length is never reported complete, however long it grows.
    const auto contentLength = _parseRawContentLength(reply);
    if (!contentLength) return false;
    // Counts the untrimmed body, because the content length includes its white space. With the
    // separator at 40, four bytes long, and a length of 10, the reply is complete from 54 bytes
    // on.
    const auto bodyBytes = static_cast<std::int64_t>(reply.size() - end->at - end->separator);
    return bodyBytes >= *contentLength;
}

std::optional<std::int64_t> _parseRawContentLength(std::string_view reply) {
    for (const std::string_view line : lines(_rawHeaderText(reply))) {
        const auto colon = line.find(':');
        // Passes over lines that are not fields, such as the status line "HTTP/1.1 200 OK", which
        // has no colon.
        if (colon == std::string_view::npos || colon == 0) continue;
        std::string name(trimLatin1(line.substr(0, colon)));
        for (char& c : name) c = asciiLower(c);
        if (name != "content-length") continue;
        // The first such header decides, even when its value is unusable.
        return nonNegative(trimLatin1(line.substr(colon + 1)));
    }
    return std::nullopt;
}

std::optional<int> _parseRawStatusCode(std::string_view reply) {
    if (reply.empty()) return std::nullopt;
    const std::string_view first = lines(reply).front();
    const std::vector<std::string_view> parts = text_util::split(first, ' ');
    if (parts.size() < 2) return std::nullopt;
    // "HTTP/1.1 200 OK" splits at spaces into three parts, the second being the status.
    const auto status = text_util::parseDecimalInt64(parts[1]);
    // Checked before the narrowing cast, which would otherwise change an out-of-range number into
    // some other status.
    if (!status || *status < std::numeric_limits<int>::min() || *status > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*status);
}

std::optional<std::int64_t> _parseReceivedBytes(std::string_view reply) {
    const std::string_view body = _rawBodyText(reply);
    // The keyed form wins over the loose one below; if its number is unusable, the result is none
    // and the loose form is not tried.
    if (const auto digits = findKeyedNumber(body, "received")) {
        return nonNegative(body.substr(*digits, skipDigits(body, *digits) - *digits));
    }
    // Else a run of digits followed by "bytes"; a later start inside the same
    // run would end at the same place, so each run is tried once.
    for (std::size_t at = 0; at < body.size();) {
        if (!isDigit(body[at])) {
            ++at;
            continue;
        }
        const std::size_t end = skipDigits(body, at);
        // In "12 of 4096 bytes" the run 12 is passed over, since "of" follows it, and 4096 is
        // returned.
        if (matchesWordAt(body, skipSpaces(body, end), "bytes")) return nonNegative(body.substr(at, end - at));
        at = end;
    }
    return std::nullopt;
}

std::optional<std::chrono::microseconds> _parseServerElapsed(std::string_view reply) {
    const auto seconds = keyedDecimal(_rawBodyText(reply), "elapsed", "s");
    if (!seconds) return std::nullopt;
    // Rounded because a decimal fraction may fall just below a whole microsecond in binary; 1.25 s
    // becomes 1,250,000.
    const double micros = std::round(*seconds * 1e6);
    // Past what 64 bits hold counts as absent, like any value that cannot be used.
    if (micros >= 9.2e18) return std::nullopt;
    return std::chrono::microseconds(static_cast<std::int64_t>(micros));
}

std::optional<double> _parseServerMbps(std::string_view reply) {
    return keyedDecimal(_rawBodyText(reply), "speed", "mbps");
}

std::string _rawHeadersSummary(std::string_view reply) {
    std::string summary;
    for (const std::string_view line : lines(_rawHeaderText(reply))) {
        const std::string_view kept = trimLatin1(line);
        if (kept.empty()) continue;
        if (!summary.empty()) summary += ';';
        summary += kept;
    }
    return speed_test_text::latin1ToUtf8(summary);
}

std::string _responseBodyPreview(std::string_view reply) {
    std::string folded;
    bool inSpace = false;
    for (const char c : _rawBodyText(reply)) {
        if (isPatternSpace(static_cast<unsigned char>(c))) {
            inSpace = true;
            continue;
        }
        // A run of white space becomes one space, written only when another character follows, so
        // the preview has no line breaks and no trailing space.
        if (inSpace && !folded.empty()) folded += ' ';
        inSpace = false;
        folded += c;
    }
    // Cut before the conversion to UTF-8, so the limit counts characters and cannot split a
    // two-byte sequence.
    if (folded.size() > kPreviewLength) folded = folded.substr(0, kPreviewLength) + "...";
    return speed_test_text::latin1ToUtf8(folded);
}

_SpeedTestResponseMetrics _parseResponseMetrics(const std::string& uri, std::string_view reply,
                                                const SpeedTestLogLine& log) {
    using speed_test_text::fieldValue;
    const auto status = _parseRawStatusCode(reply);
    const auto receivedBytes = _parseReceivedBytes(reply);
    const auto elapsed = _parseServerElapsed(reply);
    const auto mbps = _parseServerMbps(reply);
    const auto contentLength = _parseRawContentLength(reply);
    const std::optional<std::int64_t> elapsedMs =
        elapsed ? std::optional<std::int64_t>(elapsed->count() / 1000) : std::nullopt;

    // Logged before the checks below, so a reply that is then rejected still leaves its status,
    // headers and body preview in the log.
    log("SpeedTestService: raw response received uri=" + uri +
        " status=" + fieldValue(status ? std::optional<std::int64_t>(*status) : std::nullopt) +
        " receivedBytes=" + fieldValue(receivedBytes) + " contentLength=" + fieldValue(contentLength) +
        " serverElapsedMs=" + fieldValue(elapsedMs) + " serverMbps=" + fieldValue(mbps) +
        " responseBytes=" + std::to_string(reply.size()) + " headers=" + _rawHeadersSummary(reply) +
        " body=" + _responseBodyPreview(reply));

    // The status is judged before the body, so an error page is reported as an HTTP failure and
    // not as a missing byte count.
    if (!status || *status < 200 || *status > 299) {
        throw HttpException("Speed test failed with status " + (status ? std::to_string(*status) : "null"), uri);
    }
    if (!receivedBytes) throw FormatException("Missing received bytes in response body");
    log("SpeedTestService: parsed received metrics uri=" + uri + " receivedBytes=" + std::to_string(*receivedBytes) +
        " serverElapsedMs=" + fieldValue(elapsedMs) + " serverMbps=" + fieldValue(mbps) +
        " fallbackDurationMs=" + std::to_string(kFallbackDurationMs));
    // Only the byte count is guaranteed; the elapsed time and the rate may be absent, and the
    // caller must handle that.
    return {*receivedBytes, elapsed, mbps};
}

namespace speed_test_text {

std::string latin1ToUtf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // Every Latin-1 byte from 0x80 up fits in two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

std::string fieldValue(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "null"; }

std::string fieldValue(const std::optional<double>& value) {
    if (!value) return "null";
    // The shortest form of a double needs at most 24 characters, so the conversion cannot run out
    // of room. It writes no terminator, hence the explicit end below.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, *value);
    return std::string(buffer, written.ptr);
}

}  // namespace speed_test_text

}  // namespace lumvale
