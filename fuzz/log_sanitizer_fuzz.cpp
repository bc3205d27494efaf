// Arbitrary text and JSON through every masking entry point: no crash, no hang, and a
// result that grows at most linearly with its input.
//
// The first byte chooses the entry point, the rest is the input:
//   0..7  sanitizeForLog with no type, then each LoganLogType
//   8     sanitizeStoredLog
//   9     sanitizeText
//   10    the input decoded as JSON: structured masking under a key, the reply masking,
//         and the HTTP event projection
#include "app/utils/logan/logan_file_sanitizer.h"
#include "app/utils/logan/logan_http_event.h"
#include "app/utils/logan/logan_json.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace lumvale;

namespace {

// Masked forms are longer than the shortest values they replace ("a" under "mac" becomes
// "<redacted>"), a URL's query is percent-encoded (up to 9 code units for one), and an
// omitted body's marker repeats the record's content type; no rule lets a result grow
// faster than its input.
constexpr std::size_t kGrowthFactor = 32;
constexpr std::size_t kGrowthAllowance = 1024;

void checkGrowth(std::string_view input, const std::string& output) {
    const std::size_t in = logan_json::utf16Length(input);
    const std::size_t out = logan_json::utf16Length(output);
    if (out > kGrowthFactor * in + kGrowthAllowance) {
        std::fprintf(stderr, "masked text grew from %zu to %zu code units\n", in, out);
        std::abort();
    }
}

constexpr std::array<std::optional<LoganLogType>, 8> kTypes = {
    std::nullopt,         LoganLogType::code,      LoganLogType::crash,    LoganLogType::error,
    LoganLogType::network, LoganLogType::websocket, LoganLogType::behavior, LoganLogType::awg,
};

constexpr std::array<std::string_view, 6> kKeys = {"", "email", "publicKey", "endpoint", "token", "note"};

void fuzzJson(std::string_view input) {
    const std::optional<base::Json> value = logan_json::decode(input);
    if (!value) return;
    const std::string_view key = kKeys[input.size() % kKeys.size()];
    checkGrowth(input, logan_json::encode(LoganFileSanitizer::sanitizeStructured(*value, key)));
    checkGrowth(input, LoganFileSanitizer::stringifySanitized(*value));
    checkGrowth(input, LoganFileSanitizer::stringifySanitizedReply(*value, "/cloud-basic/cloud/v2/auth/login"));
    const base::Json projected = HttpLogEvent::project(*value);
    const std::string event = logan_json::encode(projected);
    checkGrowth(input, event);
    // An event that passed the allow-list passes it again unchanged.
    if (projected.contains("event") && event.size() <= HttpLogEvent::kMaxEventChars &&
        HttpLogEvent::tryEncode(event) != event) {
        std::fprintf(stderr, "a projected event is not accepted as it is\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0] % 11;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode < kTypes.size()) {
        checkGrowth(input, LoganFileSanitizer::sanitizeForLog(input, kTypes[mode]));
    } else if (mode == 8) {
        checkGrowth(input, LoganFileSanitizer::sanitizeStoredLog(input));
    } else if (mode == 9) {
        checkGrowth(input, LoganFileSanitizer::sanitizeText(input));
    } else {
        fuzzJson(input);
    }
    return 0;
}
