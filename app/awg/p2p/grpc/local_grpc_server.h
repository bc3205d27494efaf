#pragma once
// The application's end of the engine message stream: a gRPC server on
// 127.0.0.1 with the one bidirectional method "/chat.ChatService/Chat", its
// lifecycle (start or reuse, soft stop, destroying stop, all serialised on one
// chain), the open engine streams, the health probe, and the hand-out of every
// incoming message to the message listeners and then to the registered handler.
//
// Thread rule: every member is called on the UI thread, and every listener and
// the handler are called there. gRPC's threads only hand events to the UI
// loop, in order; writes to a stream are started from the UI loop, one at a
// time; the blocking gRPC shutdown runs on a thread of its own, and the stop
// waits for it at most 2 s. Not guaranteed: delivery of anything queued to a
// stream that the engine stops reading, or of the "stop_server" notice (the
// destroying stop closes the streams first). A stream is accepted only from a
// process whose account `owners` trusts; others end at once, with a log line
// for the first few of an interval and a count for the rest (BoundedLogLines).
//
// Each stream reads ahead of the UI loop only within its StreamReadWindow: at
// the bound it stops reading until the UI loop has handled what waits, and the
// engine's further messages wait in the stream's flow control. Nothing read is
// dropped or reordered; an engine that sends faster than the UI loop handles is
// slowed down instead of filling the memory.
#include "app/awg/p2p/grpc/chat_message.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class InterruptSignal;
class StreamOwnerLookup;

class LocalGrpcServer {
public:
    using Handler = std::function<void(const ChatMessage&)>;
    using LogSink = std::function<void(const std::string& line)>;

    // `log` receives the server's lines (the owner writes them with the module
    // "grpc_server"). `owners` tells who may open an engine stream; at the
    // first build the server listens to `interrupt` and then stops itself
    // (destroying) before the process ends. Both outlive the server.
    LocalGrpcServer(base::Clock& clock, LogSink log, const StreamOwnerLookup& owners, InterruptSignal& interrupt);
    // Shuts a running server down at once and joins the shutdown threads.
    ~LocalGrpcServer();
    LocalGrpcServer(const LocalGrpcServer&) = delete;
    LocalGrpcServer& operator=(const LocalGrpcServer&) = delete;

    // Reuses a healthy server on the requested port (absent or 0: any port),
    // else builds a new one; registers `handler`; answers the bound port.
    // Fails when binding or the new server's health probe fails.
    base::Future<int> startGrpcServer(Handler handler, std::optional<int> requestedPort = std::nullopt);
    // A soft stop keeps the socket but sends, accepts and forwards nothing; a
    // destroying stop closes the streams and the server. Merges into a pending
    // stop that was the last operation enqueued.
    base::Future<void> stopGrpcServer(bool destroyServer = true, bool fast = false);
    // Puts one enveloped message onto every open engine stream. A
    // "configuration_v2" message without a usable stream fails with
    // GrpcConfigNotSent; anything else is dropped silently while stopping.
    base::Future<void> sendTypedMessageToClients(std::int64_t id, const std::string& type, const std::string& text);
    base::Future<void> sendMessageWithStop();
    // From now on nothing is sent or forwarded; the handler is cleared.
    void markGrpcServerStopping();
    // Whether a server on 127.0.0.1:port echoes a health message within 750 ms.
    base::Future<bool> isGrpcServerReady(int port);

    // Every incoming message but health messages, before the handler sees it.
    ChatMessageListeners& messages();

    class Impl;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace lumvale
