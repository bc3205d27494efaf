// Arbitrary bytes as an HTTP reply, fed in arbitrary pieces: the reply parser,
// the decoding of the body, the reading of a text reply and of the envelope with
// each payload type must neither crash nor hang.
#include "app/network/_dio/base/http_response.h"
#include "app/network/_dio/base/http_response_parser.h"
#include "app/network/_dio/lumvale/decoded_text_reply.h"
#include "app/network/_dio/lumvale/tolvar_response.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace lumvale;

namespace {

// Only a crash, a hang or an exception that escapes counts here: the results are discarded, and no
// handler surrounds the call, so whatever the envelope throws ends the run.
template <class T>
void readAs(const HttpResponse& response) {
    TolvarResponse<T> envelope;
    envelope.handleOnSuccess(response);
    (void)envelope.successed();
    (void)envelope.toString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned payloadType = data[0] % 7;
    // From 1 to 64 bytes: 0 gives 1, 63 gives 64, 64 gives 1 again. The added 1 keeps the feeding
    // loop moving.
    const std::size_t piece = 1 + data[1] % 64;
    const std::string_view wire(reinterpret_cast<const char*>(data + 2), size - 2);

    HttpResponseParser parser;
    try {
        // substr shortens the last piece, so 10 bytes in pieces of 4 go in as 4, 4 and 2. Pieces
        // after the one that completes the reply are not fed.
        for (std::size_t at = 0; at < wire.size() && !parser.isComplete(); at += piece) parser.feed(wire.substr(at, piece));
        // Also reached with an empty or cut-off wire; a parse error from here is as acceptable as
        // one from feed.
        parser.finish();
    } catch (const HttpParseError&) {
        return 0;
    }
    HttpResponse response;
    response.statusCode = parser.statusCode();
    response.headers = parser.headers();
    response.body = parser.body();
    response.data = decodeResponseData(response.headers, response.body);
    if (response.data.is_string()) {
        const DecodedTextReply text = decodeTextReply(response.data.get<std::string>());
        // HTML wins over JSON and leaves a null payload; text that is neither stays a string.
        if (text.html) {
            response.data = nullptr;
        } else if (text.json) {
            response.data = *text.json;
        }
    }
    switch (payloadType) {
        case 0: readAs<base::Json>(response); break;
        case 1: readAs<std::vector<NetworkConnectInfoM>>(response); break;
        case 2: readAs<NetworkConnectInfoM>(response); break;
        case 3: readAs<NetworkScanSimpleInfo>(response); break;
        case 4: readAs<VisitCodeInfo>(response); break;
        case 5: readAs<DeviceResourceListM>(response); break;
        default: readAs<std::string>(response); break;
    }
    return 0;
}
