/*
 * Carries an event stream over one named channel: listen and cancel calls travel to the producer,
 * and events travel back as envelopes. On the producing side the StreamHandler gets a new sink for
 * each listen, and a shared flag decides whether that sink may still send. On the application side
 * incoming messages feed a stream controller, which is replaced when the stream ends.
 */
#include "engine/event_channel.h"

#include "engine/codec_error.h"
#include "engine/method_channel.h"

namespace engine {
namespace {

constexpr char kListen[] = "listen";
constexpr char kCancel[] = "cancel";

// Shares the flag with its EventChannel, so a sink the handler keeps after a cancel or a
// replacement goes quiet. It holds the messenger and codec by reference, so both must outlive it.
class ChannelEventSink final : public EventSink {
public:
    ChannelEventSink(BinaryMessenger& messenger, std::string channel, const StandardMethodCodec& codec,
                     std::shared_ptr<bool> active)
        : _messenger(messenger), _channel(std::move(channel)), _codec(codec), _active(std::move(active)) {}

    void success(const EncodableValue& event) override { send(_codec.encodeSuccessEnvelope(event)); }
    void error(const std::string& code, const std::optional<std::string>& message,
               const EncodableValue& details) override {
        send(_codec.encodeErrorEnvelope(code, message, details));
    }
    void endOfStream() override {
        // Sent before the flag is cleared, since send() drops everything afterwards.
        send({});
        *_active = false;
    }

private:
    void send(ByteBuffer message) {
        if (*_active) _messenger.send(_channel, std::move(message));
    }

    BinaryMessenger& _messenger;
    std::string _channel;
    const StandardMethodCodec& _codec;
    std::shared_ptr<bool> _active;
};

// The outcome of a call whose value nobody needs. (A plain function taking the
// future: g++ 12 mishandles temporaries inside a co_await expression.)
base::Future<void> completionOf(base::Future<EncodableValue> reply) { co_await reply; }

void answer(BinaryReply& reply, const StandardMethodCodec& codec, const std::optional<StreamHandlerError>& error) {
    if (error) {
        reply.send(codec.encodeErrorEnvelope(error->code, error->message, error->details));
    } else {
        reply.send(codec.encodeSuccessEnvelope(EncodableValue()));
    }
}

}  // namespace

EventChannel::EventChannel(BinaryMessenger& messenger, std::string name, const StandardMethodCodec& codec)
    : _messenger(messenger), _name(std::move(name)), _codec(codec) {}

EventChannel::~EventChannel() {
    stopSink();
    // A channel that installed no handler must not remove one that another object set under the
    // same name.
    if (_hasHandler) _messenger.setMessageHandler(_name, {});
}

void EventChannel::stopSink() {
    if (_sinkActive) *_sinkActive = false;
    _sinkActive.reset();
}

void EventChannel::setStreamHandler(std::shared_ptr<StreamHandler> handler) {
    stopSink();
    _streamHandler = std::move(handler);
    _hasHandler = static_cast<bool>(_streamHandler);
    if (!_streamHandler) {
        _messenger.setMessageHandler(_name, {});
        return;
    }
    _messenger.setMessageHandler(_name, [this](ByteBuffer message, BinaryReply reply) {
        MethodCall call;
        try {
            call = _codec.decodeMethodCall(message);
        } catch (const CodecError& error) {
            reply.send(_codec.encodeErrorEnvelope("malformed_call", error.what(), EncodableValue()));
            return;
        }
        if (call.method == kListen) {
            handleListen(call.arguments, std::move(reply));
        } else if (call.method == kCancel) {
            handleCancel(call.arguments, std::move(reply));
        } else {
            // The caller's side reads an empty reply as "not implemented" and fails with
            // MissingPluginException.
            reply.send({});
        }
    });
}

void EventChannel::handleListen(const EncodableValue& arguments, BinaryReply reply) {
    // The handler stays alive across its own calls even if it is replaced meanwhile.
    const auto handler = _streamHandler;
    if (_sinkActive) {
        // The old sink goes quiet before the handler hears of the cancel; the handler's result is
        // ignored here, and the new listen proceeds.
        stopSink();
        handler->onCancel(EncodableValue());
    }
    // Active before onListen runs, so the handler may send events from inside it, ahead of the
    // answer to the listen.
    _sinkActive = std::make_shared<bool>(true);
    auto sink = std::make_unique<ChannelEventSink>(_messenger, _name, _codec, _sinkActive);
    const auto error = handler->onListen(arguments, std::move(sink));
    if (error) stopSink();
    answer(reply, _codec, error);
}

void EventChannel::handleCancel(const EncodableValue& arguments, BinaryReply reply) {
    // A second cancel in a row ends here with an error and does not reach the handler, because the
    // first one released the flag.
    if (!_sinkActive) {
        reply.send(_codec.encodeErrorEnvelope("error", "No active stream to cancel", EncodableValue()));
        return;
    }
    stopSink();
    const auto handler = _streamHandler;
    answer(reply, _codec, handler->onCancel(arguments));
}

base::Stream<EncodableValue> EventChannel::events() { return _events->stream(); }

void EventChannel::deliverEvent(const ByteBuffer& message) {
    if (message.empty()) {
        _events->close();
        // The old controller is closed for good, so callers must fetch events() again after the
        // end to receive a later listen's events.
        _events = std::make_unique<base::StreamController<EncodableValue>>();
        return;
    }
    try {
        _events->add(_codec.decodeEnvelope(message));
    } catch (...) {
        _events->addError(std::current_exception());
    }
}

base::Future<void> EventChannel::listen(const EncodableValue& arguments) {
    _hasHandler = true;
    // Installed before the listen call goes out, so events sent while the producer is still in
    // onListen find a receiver.
    _messenger.setMessageHandler(_name, [this](ByteBuffer message, BinaryReply reply) {
        reply.send({});
        deliverEvent(message);
    });
    return completionOf(invokeChannelMethod(_messenger, _name, _codec, MethodCall{kListen, arguments}));
}

base::Future<void> EventChannel::cancel(const EncodableValue& arguments) {
    _hasHandler = false;
    // Events stop arriving here before the producer learns of the cancel. The stream from events()
    // is not closed by this.
    _messenger.setMessageHandler(_name, {});
    return completionOf(invokeChannelMethod(_messenger, _name, _codec, MethodCall{kCancel, arguments}));
}

}  // namespace engine
