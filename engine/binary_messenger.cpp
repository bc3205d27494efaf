/*
 * Joins two endpoints back to back, so that a message sent on one runs the handler registered on
 * the other. Both endpoints live in one shared core, and a queued message holds only a weak
 * reference to it, so a message cannot keep the core alive. The answer goes through a state shared
 * by the copies of the reply object, which records whether an answer was given and whose
 * destructor handles a dropped message.
 */
#include "engine/binary_messenger.h"

#include "base/async/dispatcher.h"

#include <QtGlobal>

#include <map>

namespace engine {
namespace detail {

class Endpoint final : public BinaryMessenger {
public:
    explicit Endpoint(MessengerCore& core) : _core(core) {}
    void connect(Endpoint& peer) { _peer = &peer; }

    void send(const std::string& channel, ByteBuffer message, BinaryReplyCallback onReply) override;
    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
        if (handler) {
            _handlers[channel] = std::move(handler);
        } else {
            _handlers.erase(channel);
        }
    }

    // Runs on a later turn: hands the message to this side's handler.
    void deliver(const std::string& channel, ByteBuffer message, BinaryReplyCallback onReply);

private:
    MessengerCore& _core;
    // Not owned: both endpoints are members of the same core and go away together.
    Endpoint* _peer = nullptr;
    std::map<std::string, BinaryMessageHandler> _handlers;
};

// Must be owned by a shared_ptr: otherwise weak_from_this() gives an empty reference and queued
// messages would be dropped as if the core were gone.
struct MessengerCore : std::enable_shared_from_this<MessengerCore> {
    Endpoint platform{*this};
    Endpoint application{*this};
    ChannelFaultReporter reportFault = [](const std::string& description) {
        qWarning("platform channel: %s", description.c_str());
    };

    MessengerCore() {
        platform.connect(application);
        application.connect(platform);
    }
};

struct ReplyState {
    std::weak_ptr<MessengerCore> core;
    std::string channel;
    BinaryReplyCallback onReply;
    bool answered = false;

    // Runs when the last copy of the reply goes, so a handler may keep a copy and answer after it
    // has returned.
    ~ReplyState() {
        if (answered) return;
        auto alive = core.lock();
        if (!alive) return;
        alive->reportFault("the handler of \"" + channel + "\" did not answer a message");
        // The task takes the callback with it, because this state is gone by the time the task
        // runs.
        if (onReply) base::post([onReply = std::move(onReply)] { onReply(std::nullopt); });
    }
};

void Endpoint::send(const std::string& channel, ByteBuffer message, BinaryReplyCallback onReply) {
    base::post([core = _core.weak_from_this(), receiver = _peer, channel, message = std::move(message),
                onReply = std::move(onReply)]() mutable {
        // The receiver is a raw pointer into the core, so it may be used only after this test.
        if (core.expired()) return;
        receiver->deliver(channel, std::move(message), std::move(onReply));
    });
}

void Endpoint::deliver(const std::string& channel, ByteBuffer message, BinaryReplyCallback onReply) {
    auto state = std::make_shared<ReplyState>();
    state->core = _core.weak_from_this();
    state->channel = channel;
    state->onReply = std::move(onReply);
    BinaryReply reply(std::move(state));

    const auto found = _handlers.find(channel);
    if (found == _handlers.end()) {
        // An empty buffer still counts as an answer, so the state's destructor reports no fault
        // here.
        reply.send({});
        return;
    }
    // A copy: the handler may replace or remove itself while it runs.
    BinaryMessageHandler handler = found->second;
    handler(std::move(message), std::move(reply));
}

}  // namespace detail

void BinaryReply::send(ByteBuffer reply) const {
    auto core = _state->core.lock();
    if (_state->answered) {
        if (core) core->reportFault("the handler of \"" + _state->channel + "\" answered a message twice");
        return;
    }
    _state->answered = true;
    if (core && _state->onReply) {
        base::post([onReply = _state->onReply, reply = std::move(reply)]() mutable { onReply(std::move(reply)); });
    }
}

MessengerPair::MessengerPair() : _core(std::make_shared<detail::MessengerCore>()) {}
MessengerPair::~MessengerPair() = default;

BinaryMessenger& MessengerPair::platform() { return _core->platform; }
BinaryMessenger& MessengerPair::application() { return _core->application; }

void MessengerPair::setFaultReporter(ChannelFaultReporter reporter) { _core->reportFault = std::move(reporter); }

}  // namespace engine
