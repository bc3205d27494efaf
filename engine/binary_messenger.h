#pragma once
// Byte messages between the host (and its plug-ins) and the application.
//
// Each side registers one handler per channel name. A message sent on one side
// is copied and delivered to the other side's handler on a later turn of the
// event loop, never inline; the reply travels back the same way. A message on a
// channel without a handler gets an empty reply ("not implemented").
//
// A handler answers each message exactly once. Answering twice, or dropping
// the message without an answer, is a fault of the handler: it is reported,
// the second answer is ignored, and an unanswered sender is told so instead of
// waiting forever.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

using ByteBuffer = std::vector<uint8_t>;
using ChannelFaultReporter = std::function<void(const std::string& description)>;

namespace detail {
struct MessengerCore;
struct ReplyState;
}  // namespace detail

// The answer to one message. Copies share the one answer.
class BinaryReply {
public:
    explicit BinaryReply(std::shared_ptr<detail::ReplyState> state) : _state(std::move(state)) {}
    void send(ByteBuffer reply) const;

private:
    std::shared_ptr<detail::ReplyState> _state;
};

using BinaryMessageHandler = std::function<void(ByteBuffer message, BinaryReply reply)>;
// The reply's bytes (empty: not implemented), or nullopt when the handler
// dropped the message without answering.
using BinaryReplyCallback = std::function<void(std::optional<ByteBuffer> reply)>;

class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    virtual void send(const std::string& channel, ByteBuffer message, BinaryReplyCallback onReply = {}) = 0;
    // An empty handler removes the channel's handler.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

// The two connected sides: what one sends reaches the other's handlers.
// Messages still queued when the pair is destroyed are dropped.
class MessengerPair {
public:
    MessengerPair();
    ~MessengerPair();
    MessengerPair(const MessengerPair&) = delete;
    MessengerPair& operator=(const MessengerPair&) = delete;

    BinaryMessenger& platform();
    BinaryMessenger& application();

    // Where handler faults go; by default they are printed as Qt warnings.
    void setFaultReporter(ChannelFaultReporter reporter);

private:
    std::shared_ptr<detail::MessengerCore> _core;
};

}  // namespace engine
