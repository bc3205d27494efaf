/*
 * Replaces a reply's text in place with its decoded form, so whatever reads the response
 * afterwards finds JSON data or null.
 */
#include "app/network/_dio/lumvale/base_interceptor.h"

#include "app/network/_dio/lumvale/decoded_text_reply.h"
#include "app/utils/logan/logan.h"

namespace lumvale {

void BaseInterceptor::onResponse(HttpResponse& response, HttpInterceptorHandler&) {
    if (!response.data.is_string() || response.data.get_ref<const std::string&>().empty()) return;
    DecodedTextReply reply = decodeTextReply(response.data.get<std::string>());
    if (reply.html) {
        response.data = nullptr;
        response.statusCode = kHtmlStatus;
    } else if (reply.json) {
        response.data = std::move(*reply.json);
    } else {
        // Text that is neither HTML nor JSON stays in the response unchanged, and the call goes
        // on.
        Logan::error("BaseInterceptor: failed to decode response JSON: " + reply.decodeError, "HTTP");
    }
}

}  // namespace lumvale
