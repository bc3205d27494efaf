#pragma once
// One HTTP reply as the client hands it on.
#include "app/network/_dio/base/http_headers.h"
#include "app/network/_dio/base/http_options.h"
#include "base/json.h"

#include <string>

namespace lumvale {

struct HttpResponse {
    int statusCode = 0;
    std::string statusMessage;
    HttpHeaders headers;
    std::string body;  // the bytes as received (chunked transfer undone)
    // The decoded body (decodeResponseData): JSON, text, raw bytes, or null.
    base::Json data;
    HttpRequestOptions requestOptions;  // the request it answers
    base::Json extra = base::Json::object();
};

// The body as `data`: null for an empty body; raw bytes when the content type names
// something other than text (a picture, a byte stream) or the bytes are not readable
// UTF-8 text (malformed, or holding control characters other than white space);
// JSON when the content type says so and it parses; else the text.
base::Json decodeResponseData(const HttpHeaders& headers, const std::string& body);

}  // namespace lumvale
