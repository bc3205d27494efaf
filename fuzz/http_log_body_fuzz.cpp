// Arbitrary bytes as the body of an HTTP reply, through the HTTP log's display of reply
// bodies and its response block. The first byte picks how the body arrives (bits 0-1:
// decoded JSON, decoded by the HTTP client under the content type of bits 5-7, raw
// bytes, or decoded JSON as the "info" of a successful reply) and the request path
// (bits 2-4: the four sign-in paths whose token is redacted, another path, or no path);
// the rest is the body.
//
// It must never crash or hang; the block grows at most linearly with the body; for a
// sign-in path, a successful reply's "info" (the user token) shows only as the
// redaction mark; and a reply the client decoded under a content type other than JSON
// puts no byte below 0x09 in the block (JSON may spell a control character as an escape).
#include "app/network/_dio/base/http_response.h"
#include "app/utils/logan/logan_http_body.h"
#include "app/utils/logan/logan_http_log_formatter.h"
#include "app/utils/logan/logan_json.h"
#include "app/utils/logan/logan_maskers.h"
#include "fuzz/fuzz_input.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace lumvale;

namespace {

constexpr std::array<std::string_view, 6> kPaths = {
    "/cloud-basic/cloud/v2/auth/login", "/cloud-basic/cloud/v2/oauth/login", "/cloud-basic/cloud/v2/oauth/bind",
    "/cloud-basic/cloud/v2/user/check", "/cloud-basic/cloud/v2/device/list", "",
};
constexpr std::size_t kSignInPaths = 4;
// Index 1 is the one JSON type.
constexpr std::array<const char*, 8> kContentTypes = {
    "text/plain; charset=utf-8", "application/json", "image/png", "application/octet-stream",
    "", "text/html", "Image/SVG+XML", "application/xml",
};
constexpr std::size_t kJsonContentType = 1;

// As for the log's own masking: marks and redactions are longer than the shortest
// values they replace, never more than a fixed factor.
constexpr std::size_t kGrowthFactor = 32;
constexpr std::size_t kGrowthAllowance = 1024;

base::Json bodyOf(int kind, std::size_t contentType, std::string_view input) {
    switch (kind) {
        case 0: return logan_json::decode(input).value_or(base::Json(std::string(input)));
        case 1: {
            HttpHeaders headers;
            if (*kContentTypes[contentType]) headers.set("content-type", kContentTypes[contentType]);
            return decodeResponseData(headers, std::string(input));
        }
        case 2: return base::Json::binary(std::vector<std::uint8_t>(input.begin(), input.end()));
        default: return base::Json{{"code", 0}, {"info", logan_json::decode(input).value_or(base::Json(std::string(input)))}};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<fuzz_input::Led> led = fuzz_input::led(data, size);
    if (!led) return 0;
    const int kind = led->lead & 0x03;
    const std::size_t pathIndex = ((led->lead >> 2) & 0x07) % kPaths.size();
    const std::size_t contentType = (led->lead >> 5) & 0x07;
    const std::string_view input = led->rest;
    const base::Json body = bodyOf(kind, contentType, input);
    const std::string_view path = kPaths[pathIndex];

    const std::optional<std::string> display =
        path.empty() ? LoganHttpBody::display(body) : LoganHttpBody::display(body, path);
    const std::string block = LoganHttpLogFormatter::buildResponseMessage(
        display, 12, "POST", 200, QUrl(QStringLiteral("https://api.example.test") + QString::fromUtf8(path.data(), path.size())));
    const std::size_t in = logan_json::utf16Length(input);
    if (logan_json::utf16Length(block) > kGrowthFactor * in + kGrowthAllowance) {
        std::fprintf(stderr, "the block grew from %zu to %zu code units\n", in, logan_json::utf16Length(block));
        std::abort();
    }

    if (kind == 1 && contentType != kJsonContentType &&
        std::any_of(block.begin(), block.end(), [](char c) { return static_cast<unsigned char>(c) < 0x09; })) {
        std::fprintf(stderr, "a reply of the type \"%s\" put a control byte in the block\n", kContentTypes[contentType]);
        std::abort();
    }

    if (kind == 3 && pathIndex < kSignInPaths) {
        const std::optional<base::Json> shown = display ? logan_json::decode(*display) : std::nullopt;
        if (!shown || !shown->is_object() || shown->value("info", base::Json()) != logan_mask::kRedacted.toStdString()) {
            std::fprintf(stderr, "a sign-in reply's token shows as %s\n", display.value_or("nothing").c_str());
            std::abort();
        }
    }
    return 0;
}
