#pragma once
// A named channel of events. The side that produces events (the host or a
// plug-in) installs a StreamHandler; the application listens and cancels, and
// receives the events and errors as a Stream. An empty message ends the stream.
#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"
#include "engine/standard_method_codec.h"

#include "base/async/future.h"
#include "base/async/stream.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void success(const EncodableValue& event = EncodableValue()) = 0;
    virtual void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
                       const EncodableValue& details = EncodableValue()) = 0;
    virtual void endOfStream() = 0;
};

struct StreamHandlerError {
    std::string code;
    std::optional<std::string> message;
    EncodableValue details;
};

class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    // A listener arrived; `events` stays usable until the listener cancels.
    // Returning an error refuses the listen.
    virtual std::optional<StreamHandlerError> onListen(const EncodableValue& arguments,
                                                       std::unique_ptr<EventSink> events) = 0;
    virtual std::optional<StreamHandlerError> onCancel(const EncodableValue& arguments) = 0;
};

class EventChannel {
public:
    EventChannel(BinaryMessenger& messenger, std::string name,
                 const StandardMethodCodec& codec = StandardMethodCodec::instance());
    ~EventChannel();
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    // Producing side. A second listen cancels the first listener's sink.
    void setStreamHandler(std::shared_ptr<StreamHandler> handler);

    // Application side: the events of the current listen (errors arrive as
    // PlatformException, the end of the stream closes it).
    base::Stream<EncodableValue> events();
    // Fails with PlatformException when the producer refuses.
    base::Future<void> listen(const EncodableValue& arguments = EncodableValue());
    base::Future<void> cancel(const EncodableValue& arguments = EncodableValue());

private:
    void handleListen(const EncodableValue& arguments, BinaryReply reply);
    void handleCancel(const EncodableValue& arguments, BinaryReply reply);
    void deliverEvent(const ByteBuffer& message);
    void stopSink();

    BinaryMessenger& _messenger;
    std::string _name;
    const StandardMethodCodec& _codec;
    bool _hasHandler = false;

    std::shared_ptr<StreamHandler> _streamHandler;
    std::shared_ptr<bool> _sinkActive;  // the current listener's sink, while it may send

    std::unique_ptr<base::StreamController<EncodableValue>> _events =
        std::make_unique<base::StreamController<EncodableValue>>();
};

}  // namespace engine
