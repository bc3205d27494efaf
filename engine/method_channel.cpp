/*
 * Sends method calls as encoded messages and turns the replies into futures; on the handling side
 * it turns incoming messages back into calls. The form of the reply tells the outcomes apart: an
 * envelope holds a value or an error, an empty reply means not implemented, and an absent one
 * means the call went unanswered. EnvelopeMethodResult writes the first two, and
 * invokeChannelMethod reads all three.
 */
#include "engine/method_channel.h"

#include "engine/codec_error.h"

namespace engine {
namespace {

class EnvelopeMethodResult final : public MethodResult {
public:
    EnvelopeMethodResult(BinaryReply reply, const StandardMethodCodec& codec)
        : _reply(std::move(reply)), _codec(codec) {}

    void success(const EncodableValue& result) override { _reply.send(_codec.encodeSuccessEnvelope(result)); }
    void error(const std::string& code, const std::optional<std::string>& message,
               const EncodableValue& details) override {
        _reply.send(_codec.encodeErrorEnvelope(code, message, details));
    }
    void notImplemented() override { _reply.send({}); }

private:
    BinaryReply _reply;
    const StandardMethodCodec& _codec;
};

}  // namespace

base::Future<EncodableValue> invokeChannelMethod(BinaryMessenger& messenger, const std::string& channel,
                                                 const StandardMethodCodec& codec, const MethodCall& call) {
    // The callback gets a copy of the completer that shares its state, so the future can complete
    // after this function returns. The codec is captured by reference and must outlive the reply.
    base::Completer<EncodableValue> completer;
    messenger.send(channel, codec.encodeMethodCall(call),
                   [completer, &codec, channel, method = call.method](std::optional<ByteBuffer> reply) mutable {
                       if (!reply) {
                           completer.completeError(UnansweredCallException(
                               "The handler of channel " + channel + " did not answer method " + method));
                       } else if (reply->empty()) {
                           completer.completeError(MissingPluginException("No implementation found for method " +
                                                                          method + " on channel " + channel));
                       } else {
                           // decodeEnvelope throws for an error envelope as well as for malformed
                           // bytes; either exception becomes the future's failure.
                           try {
                               completer.complete(codec.decodeEnvelope(*reply));
                           } catch (...) {
                               completer.completeError(std::current_exception());
                           }
                       }
                   });
    return completer.future();
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name, const StandardMethodCodec& codec)
    : _messenger(messenger), _name(std::move(name)), _codec(codec) {}

MethodChannel::~MethodChannel() {
    if (_hasHandler) _messenger.setMessageHandler(_name, {});
}

base::Future<EncodableValue> MethodChannel::invokeMethod(const std::string& method,
                                                         const EncodableValue& arguments) const {
    return invokeChannelMethod(_messenger, _name, _codec, MethodCall{method, arguments});
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    // Read before the handler is moved away below. It lets the destructor of a channel that only
    // makes calls remove nothing.
    _hasHandler = static_cast<bool>(handler);
    if (!handler) {
        _messenger.setMessageHandler(_name, {});
        return;
    }
    // Captures the handler and the codec rather than this, so handling a call needs nothing from
    // the MethodChannel object itself.
    _messenger.setMessageHandler(
        _name, [handler = std::move(handler), &codec = _codec](ByteBuffer message, BinaryReply reply) {
            MethodCall call;
            try {
                call = codec.decodeMethodCall(message);
            } catch (const CodecError& error) {
                reply.send(codec.encodeErrorEnvelope("malformed_call", error.what(), EncodableValue()));
                return;
            }
            handler(call, std::make_unique<EnvelopeMethodResult>(std::move(reply), codec));
        });
}

}  // namespace engine
