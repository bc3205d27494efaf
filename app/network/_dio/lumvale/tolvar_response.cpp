#include "app/network/_dio/lumvale/tolvar_response.h"

#include "app/network/_models/model_json.h"

namespace lumvale {

EnvelopeReading readTolvarEnvelope(const HttpResponse& response) {
    EnvelopeReading reading;
    ResponseEnvelope& envelope = reading.envelope;
    envelope.response = response;
    const base::Json& body = response.data;
    if (!body.is_object()) {
        envelope.code = kUnreadableEnvelopeCode;
        return reading;
    }
    const base::Json* code = base::json::member(body, "code");
    const auto value = code ? model_json::asInt64(*code) : std::nullopt;
    if (!value) {
        envelope.code = kUnreadableEnvelopeCode;
        return reading;
    }
    envelope.code = *value;
    const base::Json* msg = base::json::member(body, "msg");
    if (msg == nullptr || !msg->is_string()) {
        // A refusal may carry an object in place of its message (the two-factor
        // challenge carries the account's contact details there): its code stands,
        // with an empty message, so the caller can read the details from the body.
        if (msg != nullptr && msg->is_object() && envelope.code != 0) return reading;
        envelope.code = kUnreadableEnvelopeCode;
        return reading;
    }
    envelope.msg = msg->get<std::string>();
    if (envelope.code != 0) return reading;
    const base::Json* info = base::json::member(body, "info");
    reading.payload = info ? *info : base::Json();
    return reading;
}

}  // namespace lumvale
