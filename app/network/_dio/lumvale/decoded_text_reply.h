#pragma once
// How the control-plane client reads a reply whose data is text.
#include "base/json.h"

#include <optional>
#include <string>

namespace lumvale {

struct DecodedTextReply {
    bool html = false;                 // an HTML page (a gateway's, a portal's)
    std::optional<base::Json> json;    // the text decoded as JSON
    std::string decodeError;           // why it did not decode, when it did not
};

// "<html" anywhere marks a page; other text is decoded as JSON when it can be.
DecodedTextReply decodeTextReply(const std::string& text);

}  // namespace lumvale
