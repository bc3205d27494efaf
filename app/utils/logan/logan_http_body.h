#pragma once
// The display form of a request or response body in an HTTP text block: masked,
// compact JSON for structures, masked free text for texts, and markers (never the
// content) for raw bytes.
#include "base/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class LoganHttpBody {
public:
    // Bodies nested this deep are cut there with kDepthMarker.
    static constexpr int kMaxDepth = 64;
    static constexpr const char* kDepthMarker = "<maximum-depth-reached>";

    // None for no body; "<binary N bytes>" for raw bytes; otherwise the masked text.
    // `replyTo`: the body is the reply to a request for this path, so that the user
    // token of a sign-in reply is redacted whole.
    static std::optional<std::string> display(const base::Json& body,
                                              std::optional<std::string_view> replyTo = std::nullopt);

private:
    static base::Json _jsonValue(const base::Json& value);
    static bool _isJsonTree(const base::Json& value, int depth = 0);
    static base::Json _fallback(const base::Json& value, int depth);
};

}  // namespace lumvale
