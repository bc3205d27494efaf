#pragma once
// Reading a control-plane reply into an envelope: {"code": integer, "msg": text,
// "info": payload}. A body that is not such an object, or a payload of the wrong
// shape for the requested type, gives code -999 and no data.
#include "app/network/_dio/lumvale/base_response.h"
#include "app/network/_dio/lumvale/tolvar_model_factory.h"

#include <exception>

namespace lumvale {

// Reads code and msg, and the payload when the code is 0.
EnvelopeReading readTolvarEnvelope(const HttpResponse& response);

// The envelope with its payload mapped to T; a payload that does not map sets
// code -999 and leaves msg as read.
template <class T>
BaseResponse<T> typedEnvelope(EnvelopeReading reading) {
    BaseResponse<T> typed;
    static_cast<ResponseEnvelope&>(typed) = std::move(reading.envelope);
    if (reading.payload) {
        try {
            typed.data = TolvarModelFactory::generateOBJ<T>(*reading.payload);
        } catch (const std::exception&) {
            typed.code = kUnreadableEnvelopeCode;
            typed.data.reset();
        }
    }
    return typed;
}

template <class T>
class TolvarResponse : public BaseResponse<T> {
public:
    void handleOnSuccess(const HttpResponse& response) {
        static_cast<BaseResponse<T>&>(*this) = typedEnvelope<T>(readTolvarEnvelope(response));
    }
    std::string toString() const { return this->describe("TolvarResponse"); }
};

}  // namespace lumvale
