#pragma once
// The envelope every control-plane call ends in. A transport failure leaves the
// code at 0, so success is `successed` (HTTP 200 and code 0), never the code alone.
#include "app/network/_dio/base/http_error.h"
#include "app/network/_dio/base/http_response.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// The envelope without its payload.
class ResponseEnvelope {
public:
    std::optional<HttpError> error;
    std::optional<HttpResponse> response;
    std::int64_t code = 0;
    std::string msg;

    bool successed() const { return response && response->statusCode == 200 && code == 0; }

    // Fills the envelope from a transport failure: the error, its response (if
    // any), and a message by the failure's kind in `texts`. The code is left as it is.
    void handleOnError(const HttpError& transportError, const TranslationPort& texts);

    // For logs: "*** <type> ***", then the error and message when the status is not
    // 200, else the reply body.
    std::string describe(std::string_view typeName) const;
};

// The code of a reply that cannot be read as an envelope.
inline constexpr std::int64_t kUnreadableEnvelopeCode = -999;

template <class T>
class BaseResponse : public ResponseEnvelope {
public:
    std::optional<T> data;  // set only when the code is 0

    std::string toString() const { return describe("BaseResponse"); }
};

// An envelope as read from a reply, before its payload is mapped to a type:
// `payload` is the reply's "info" when the code is 0 and the envelope was read.
struct EnvelopeReading {
    ResponseEnvelope envelope;
    std::optional<base::Json> payload;
};

// An envelope with no payload, from a transport failure.
EnvelopeReading envelopeOfError(const HttpError& transportError, const TranslationPort& texts);

// The envelope of a call whose owner went while it ran: a cancel whose text is
// not looked up (the texts went with the owner).
EnvelopeReading envelopeOfEndedOwner(const HttpRequestOptions& request);

}  // namespace lumvale
