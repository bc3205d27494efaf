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
    // The decoded body: JSON for a JSON content type that parses, else the text;
    // null for an empty body.
    base::Json data;
    HttpRequestOptions requestOptions;  // the request it answers
    base::Json extra = base::Json::object();
};

// The body as `data`: JSON when the content type says so and it parses, else
// the text (malformed UTF-8 replaced); null for an empty body.
base::Json decodeResponseData(const HttpHeaders& headers, const std::string& body);

}  // namespace lumvale
