#pragma once
// Method calls and their replies in the standard encoding.
//
// A call is the encoded method name followed by the encoded arguments. A reply
// is an envelope: byte 0 and the value, or byte 1 and the error's code,
// message and details (an optional stack trace may follow). An empty reply
// means "not implemented"; channels handle it before decoding.
#include "engine/method_call.h"
#include "engine/platform_exception.h"
#include "engine/standard_message_codec.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

class StandardMethodCodec {
public:
    static const StandardMethodCodec& instance();

    std::vector<uint8_t> encodeMethodCall(const MethodCall& call) const;
    // Throws CodecError unless the bytes are a method name and its arguments.
    MethodCall decodeMethodCall(std::span<const uint8_t> message) const;

    std::vector<uint8_t> encodeSuccessEnvelope(const EncodableValue& result) const;
    std::vector<uint8_t> encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                                             const EncodableValue& details) const;
    // The value of a success envelope; throws PlatformException for an error
    // envelope and CodecError for anything else.
    EncodableValue decodeEnvelope(std::span<const uint8_t> envelope) const;

private:
    const StandardMessageCodec& _messages = StandardMessageCodec::instance();
};

}  // namespace engine
