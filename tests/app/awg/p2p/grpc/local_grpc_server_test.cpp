#include "app/awg/p2p/grpc/awg_peer_message_decoder.h"
#include "app/awg/p2p/grpc/grpc_config_update_client.h"
#include "app/awg/p2p/grpc/interrupt_signal.h"
#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"
#include "app/awg/p2p/grpc/local_grpc_server.h"
#include "app/awg/p2p/grpc/stream_read_window.h"
#include "app/utils/logan/bounded_log_lines.h"
#include "base/async/fake_clock.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "tests/support/linux/held_loopback_port.h"
#include "tests/support/manual_interrupt.h"
#include "tests/support/run_loop.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace lumvale {
namespace {

using standin::ScriptedAck;

constexpr const char* kEngineConfig =
    "[Interface]\nPrivateKey = AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=\nAddress = 10.8.0.2/32\n\n"
    "[Peer]\nPublicKey = AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\nEndpoint = 203.0.113.7:51820\n"
    "AllowedIPs = 10.8.0.0/24\nPersistentKeepalive = 25\n";
constexpr const char* kCandidateUapi =
    "public_key=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\nendpoint=10.0.0.9:40000\n"
    "persistent_keepalive_interval=3\nallow_roaming=true\nreplace_allowed_ips=true\n";
constexpr base::Duration kAckTimeout{3000};
// Versions are epoch milliseconds in practice: beyond 32 bits.
constexpr std::int64_t kVersion = 1734200000000;

// The real owner lookup, told to refuse every stream from a given moment:
// the server's own health probes pass before that.
class SwitchableOwnerLookup final : public StreamOwnerLookup {
public:
    std::optional<StreamOwner> ownerOf(const LoopbackConnection& connection) const override {
        std::optional<StreamOwner> owner = _real.ownerOf(connection);
        if (owner && refuse.load()) return StreamOwner{"uid 4242", false};
        return owner;
    }
    std::atomic<bool> refuse{false};

private:
    LinuxStreamOwnerLookup _real;
};

using test::ManualInterrupt;

// A server on loopback with the engine stand-in connected to it as a real
// gRPC client. Time-outs run on the fake clock; the stream on real sockets.
class EngineStreamTest : public testing::Test {
protected:
    EngineStreamTest() : engine(profile()) {}
    ~EngineStreamTest() override { engine.engineStop(); }

    virtual standin::EngineProfile profile() const { return {}; }

    int startServer(std::optional<int> port = std::nullopt) {
        return test::await(server.startGrpcServer([this](const ChatMessage& m) { handled.push_back(m); }, port));
    }

    // Starts the engine and waits for its capabilities on the message stream.
    void connectEngine(int port) {
        const std::size_t before = received.size();
        engine.engineStart(kEngineConfig, port);
        ASSERT_TRUE(test::runUntil([&] {
            return std::any_of(received.begin() + static_cast<std::ptrdiff_t>(before), received.end(),
                               [](const ChatMessage& m) { return m.type == "capabilities"; });
        }));
    }

    base::Future<GrpcConfigUpdateResult> apply(std::int64_t version, GrpcConfigUpdateScope scope, std::string uapi) {
        return client.apply(version, scope, std::move(uapi));
    }

    // Waits until the engine has seen `count` writes and the ack wait is armed.
    void awaitRequestsAndWait(std::size_t count) {
        ASSERT_TRUE(test::runUntil(
            [&] { return engine.configurationRequestCount() == count && clock.pendingTimers() > 0; }));
    }

    bool logged(std::string_view prefix) const {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

    // For a test that starts the server on the same port again after a stop: while
    // no server listens on it, no other socket takes it.
    const test::HeldLoopbackPort heldPort;
    base::FakeClock clock;
    std::vector<std::string> logLines;
    SwitchableOwnerLookup owners;
    ManualInterrupt interrupt;
    LocalGrpcServer server{clock, [this](const std::string& line) { logLines.push_back(line); }, owners, interrupt};
    std::vector<ChatMessage> received;
    base::StreamSubscription listening = server.messages().listen([this](const ChatMessage& m) { received.push_back(m); });
    std::vector<ChatMessage> handled;
    GrpcConfigRequestIds ids;
    GrpcConfigUpdateClient client{
        server.messages(),
        [this](std::int64_t id, std::string type, std::string text) {
            return server.sendTypedMessageToClients(id, type, text);
        },
        ids, kAckTimeout, clock};
    standin::EngineStandin engine;
};

TEST_F(EngineStreamTest, AWriteIsAcknowledgedWithItsVersionAndApplied) {
    connectEngine(startServer());
    const auto result = test::await(apply(kVersion, GrpcConfigUpdateScope::p2pCandidate, kCandidateUapi));
    EXPECT_TRUE(result.success) << result.errorCode << " " << result.errorMessage;
    EXPECT_EQ(result.configVersion, kVersion);
    EXPECT_EQ(result.currentConfigVersion, kVersion);
    EXPECT_EQ(engine.configVersion(), kVersion);
    EXPECT_NE(engine.runtimeConfigurationText().find("endpoint=10.0.0.9:40000\n"), std::string::npos);
    // Every engine message went to the listeners and then to the handler.
    EXPECT_EQ(received, handled);
}

TEST_F(EngineStreamTest, AStaleVersionIsRefusedWithTheEnginesVersion) {
    connectEngine(startServer());
    ASSERT_TRUE(test::await(apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n")).success);
    const auto stale = test::await(apply(kVersion - 1, GrpcConfigUpdateScope::full, "replace_peers=true\n"));
    EXPECT_FALSE(stale.success);
    EXPECT_EQ(stale.errorCode, "STALE_CONFIG_VERSION");
    EXPECT_EQ(stale.configVersion, kVersion - 1);
    EXPECT_EQ(stale.currentConfigVersion, kVersion);
    EXPECT_TRUE(stale.rejectedWithoutWrite());
}

TEST_F(EngineStreamTest, ADroppedAckTimesOutAfterTwoSends) {
    connectEngine(startServer());
    engine.scriptReplies({{ScriptedAck::Kind::drop}, {ScriptedAck::Kind::drop}});
    const auto pending = apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n");
    awaitRequestsAndWait(1);
    clock.advance(kAckTimeout);
    awaitRequestsAndWait(2);
    clock.advance(kAckTimeout);
    const auto result = test::await(pending);
    EXPECT_EQ(result.errorCode, "ACK_TIMEOUT");
    EXPECT_EQ(result.errorMessage, "Timed out waiting for configuration result.");
    EXPECT_FALSE(result.rejectedWithoutWrite());
    EXPECT_EQ(engine.configurationRequestCount(), 2u);
}

TEST_F(EngineStreamTest, AnAckHeldPastTheFirstWaitIsStillAccepted) {
    connectEngine(startServer());
    // The resend is held too, so only the released acks can complete the write.
    engine.scriptReplies({{ScriptedAck::Kind::hold}, {ScriptedAck::Kind::hold}});
    const auto pending = apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n");
    awaitRequestsAndWait(1);
    clock.advance(kAckTimeout);
    awaitRequestsAndWait(2);
    engine.releaseHeldAcks();
    const auto result = test::await(pending);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.configVersion, kVersion);
}

TEST_F(EngineStreamTest, AnEngineRejectionComesBackAsItsCode) {
    connectEngine(startServer());
    engine.scriptReplies({{ScriptedAck::Kind::reject, "INVALID_CONFIG", "bad line"}});
    const auto result = test::await(apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n"));
    EXPECT_EQ(result.errorCode, "INVALID_CONFIG");
    EXPECT_EQ(result.errorMessage, "bad line");
    EXPECT_TRUE(result.rejectedWithoutWrite());
}

TEST_F(EngineStreamTest, AWriteWithoutAUsableStreamIsNotSent) {
    const auto withoutServer = test::await(apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n"));
    EXPECT_EQ(withoutServer.errorCode, "CONFIG_NOT_SENT");
    EXPECT_TRUE(withoutServer.rejectedWithoutWrite());

    connectEngine(startServer());
    server.markGrpcServerStopping();
    const auto whileStopping = test::await(apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n"));
    EXPECT_EQ(whileStopping.errorCode, "CONFIG_NOT_SENT");
    EXPECT_EQ(engine.configurationRequestCount(), 0u);
}

TEST_F(EngineStreamTest, AMalformedPeerEventIsLoggedAndTheStreamGoesOn) {
    const AwgPeerMessageDecoder decoder;
    std::vector<PeerStateMessage> events;
    const int port = test::await(server.startGrpcServer([&](const ChatMessage& m) {
        if (decoder.isPeerCallback(m)) events.push_back(decoder.parsePeerCallback(m));
    }));
    connectEngine(port);
    engine.sendPeerEvent({{"state", 4}, {"try", 2.0}});
    engine.sendPeerEvent({{"state", 8}, {"sequence", 7.9}});
    ASSERT_TRUE(test::runUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0].state, 8);
    EXPECT_EQ(events[0].sequence, 7);
    EXPECT_TRUE(logged("onMessageReceived error: "));
}

TEST_F(EngineStreamTest, ASecondStartReusesTheHealthyServer) {
    const int first = startServer();
    EXPECT_EQ(startServer(), first);
    EXPECT_FALSE(logged("gRPC listener unavailable"));
}

TEST_F(EngineStreamTest, AStartAfterADestroyingStopServesTheRequestedPort) {
    const int first = startServer(heldPort.port());
    auto stopping = server.stopGrpcServer(true, true);
    ASSERT_TRUE(test::runUntil([&] { return clock.pendingTimers() > 0; }));
    clock.advance(base::Duration(50));
    test::await(stopping);
    const int again = test::await(server.startGrpcServer([](const ChatMessage&) {}, first));
    EXPECT_EQ(again, first);
    connectEngine(again);
}

TEST_F(EngineStreamTest, ASecondServerNeverSharesAPortInUse) {
    const int port = startServer();
    ManualInterrupt secondInterrupt;
    LocalGrpcServer second(clock, [this](const std::string& line) { logLines.push_back(line); }, owners,
                           secondInterrupt);
    const auto start = second.startGrpcServer([](const ChatMessage&) {}, port);
    // The failed start destroys its half-built server, with the short notice wait.
    ASSERT_TRUE(test::runUntil([&] { return clock.pendingTimers() > 0; }));
    clock.advance(base::Duration(50));
    ASSERT_TRUE(test::runUntilComplete(start));
    EXPECT_TRUE(start.hasError());
    EXPECT_TRUE(logged("Unable to bind gRPC server: "));
    // The failure reached its caller only: the chain goes on.
    const auto retry = second.startGrpcServer([](const ChatMessage&) {});
    EXPECT_NE(test::await(retry), port);
    // The first server still serves its engine.
    connectEngine(port);
    EXPECT_TRUE(test::await(apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n")).success);
}

TEST_F(EngineStreamTest, AProxyInTheEnvironmentDoesNotTouchLoopback) {
    test::ScopedEnvironment environment;
    for (const char* name : {"http_proxy", "https_proxy", "grpc_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) {
        environment.set(name, QByteArray("http://127.0.0.1:9"));
    }
    environment.set("no_proxy", std::nullopt);
    environment.set("NO_PROXY", std::nullopt);
    connectEngine(startServer());
    EXPECT_TRUE(test::await(apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n")).success);
}

TEST_F(EngineStreamTest, ADestroyingStopEndsTheEngineStreamAfterTheNoticeWait) {
    connectEngine(startServer());
    auto stopping = server.stopGrpcServer(true, true);
    ASSERT_TRUE(test::runUntil([&] { return clock.pendingTimers() > 0; }));
    EXPECT_FALSE(stopping.isCompleted());
    clock.advance(base::Duration(50));
    test::await(stopping);
    EXPECT_TRUE(test::runUntil([&] { return !engine.isStreamOpen(); }));
    const auto afterStop = test::await(apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n"));
    EXPECT_EQ(afterStop.errorCode, "CONFIG_NOT_SENT");
}

TEST_F(EngineStreamTest, ASoftStopRefusesWritesUntilTheNextStart) {
    connectEngine(startServer());
    test::await(server.stopGrpcServer(false));
    EXPECT_TRUE(logged("stopGrpcServer soft stop, defer socket shutdown until restart"));
    const auto result = test::await(apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n"));
    EXPECT_EQ(result.errorCode, "CONFIG_NOT_SENT");
    EXPECT_EQ(engine.configurationRequestCount(), 0u);
}

TEST_F(EngineStreamTest, ADestroyingStopMergesIntoASoftStopStillWaitingOnTheChain) {
    const auto starting = server.startGrpcServer([](const ChatMessage&) {});
    const auto soft = server.stopGrpcServer(false);
    const auto destroying = server.stopGrpcServer(true, true);
    const int port = test::await(starting);
    ASSERT_TRUE(test::runUntil([&] { return clock.pendingTimers() > 0; }));
    clock.advance(base::Duration(50));
    test::await(destroying);
    EXPECT_TRUE(soft.isCompleted());
    // The merged request ran as one destroying pass: no soft stop, the socket is gone.
    EXPECT_FALSE(logged("stopGrpcServer soft stop"));
    EXPECT_FALSE(test::await(server.isGrpcServerReady(port)));
    EXPECT_TRUE(logged("gRPC health probe failed port=" + std::to_string(port) + " errorType="));
}

TEST_F(EngineStreamTest, AStreamOfAnotherUserIsRefusedAndLogged) {
    const int port = startServer();
    owners.refuse = true;
    engine.engineStart(kEngineConfig, port);
    ASSERT_TRUE(test::runUntil([&] { return logged("chat stream refused peer=ipv4:127.0.0.1:"); }));
    const auto line = std::find_if(logLines.begin(), logLines.end(),
                                   [](const std::string& l) { return l.rfind("chat stream refused", 0) == 0; });
    EXPECT_TRUE(line->ends_with(" owner=uid 4242")) << *line;
    EXPECT_TRUE(test::runUntil([&] { return engine.streamCount() == 1 && !engine.isStreamOpen(); }));
    // Nothing of it reached the listeners, and no write goes to it.
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(test::await(apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n")).errorCode,
              "CONFIG_NOT_SENT");
    EXPECT_EQ(engine.configurationRequestCount(), 0u);
}

// Another account opening stream after stream: while the interval lasts only
// its first refusals are written, then one count for the rest.
TEST_F(EngineStreamTest, AFloodOfRefusedStreamsWritesABoundedNumberOfLines) {
    const int port = startServer();
    owners.refuse = true;
    standin::EngineProfile profile;
    profile.reconnectDelay = std::chrono::milliseconds(0);
    standin::EngineStandin flooding(profile);
    const auto refusalLines = [&] {
        return std::count_if(logLines.begin(), logLines.end(),
                             [](const std::string& l) { return l.rfind("chat stream refused peer=", 0) == 0; });
    };
    flooding.engineStart(kEngineConfig, port);
    ASSERT_TRUE(test::runUntil([&] {
        return flooding.streamCount() >= 300 && refusalLines() == BoundedLogLines::kLinesPerInterval;
    }));
    flooding.engineStop();
    EXPECT_EQ(refusalLines(), BoundedLogLines::kLinesPerInterval);

    clock.advance(BoundedLogLines::kInterval);
    const auto count = std::find_if(logLines.begin(), logLines.end(), [](const std::string& l) {
        return l.starts_with("chat stream refused ") && l.ends_with(" more times within 60 s");
    });
    ASSERT_NE(count, logLines.end());
    const long more = std::stol(count->substr(std::string("chat stream refused ").size()));
    EXPECT_GE(more, 1);
    EXPECT_LE(more + BoundedLogLines::kLinesPerInterval, static_cast<long>(flooding.streamCount()));
    EXPECT_TRUE(received.empty());
}

// An engine that sends faster than the UI loop handles is held back by its
// stream's read window, not queued without end; nothing is lost or reordered.
TEST_F(EngineStreamTest, AnEngineFasterThanTheUiLoopIsHeldBackAndLosesNothing) {
    connectEngine(startServer());
    constexpr int kCount = 400;
    const std::string padding(128 * 1024, 'x');
    std::atomic<int> sent{0};
    int handledFlood = 0;
    int mostAhead = 0;
    bool inOrder = true;
    auto slowListener = server.messages().listen([&](const ChatMessage& m) {
        if (m.type != "flood") return;
        inOrder = inOrder && m.json.starts_with(std::to_string(handledFlood) + ":");
        ++handledFlood;
        mostAhead = std::max(mostAhead, sent.load() - handledFlood);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a busy UI loop
    });
    std::thread sender([&] {
        for (int i = 0; i < kCount; ++i) {
            engine.sendRaw("flood", std::to_string(i) + ":" + padding);
            ++sent;
        }
    });
    const bool all = test::runUntil([&] { return handledFlood == kCount && sent.load() == kCount; });
    sender.join();
    ASSERT_TRUE(all);
    EXPECT_TRUE(inOrder);
    // Without the window the sender runs far ahead: only what the stream's flow
    // control holds in transit may come on top of the window.
    const int window = static_cast<int>(StreamReadWindow::kMaxBytes / padding.size());
    EXPECT_LT(mostAhead, window + kCount / 4) << "window " << window;
    received.clear();
    handled.clear();
}

// Two engine streams sending at once: each stream's messages reach the
// listeners, and then the handler, in the order that stream sent them; a
// write goes to both.
TEST_F(EngineStreamTest, EachStreamKeepsItsOrderAndAWriteReachesBoth) {
    const int port = startServer();
    standin::EngineStandin second;
    connectEngine(port);
    second.engineStart(kEngineConfig, port);
    ASSERT_TRUE(test::runUntil([&] {
        return std::count_if(received.begin(), received.end(),
                             [](const ChatMessage& m) { return m.type == "capabilities"; }) == 2;
    }));
    constexpr int kCount = 40;
    std::thread other([&] {
        for (int i = 0; i < kCount; ++i) second.sendRaw("second", std::to_string(i));
    });
    for (int i = 0; i < kCount; ++i) engine.sendRaw("first", std::to_string(i));
    other.join();
    ASSERT_TRUE(test::runUntil([&] { return handled.size() == received.size() && received.size() == 2 + 2 * kCount; }));
    EXPECT_EQ(received, handled);
    for (const char* type : {"first", "second"}) {
        std::vector<std::string> order;
        for (const ChatMessage& m : received) {
            if (m.type == type) order.push_back(m.json);
        }
        ASSERT_EQ(order.size(), static_cast<std::size_t>(kCount)) << type;
        for (int i = 0; i < kCount; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], std::to_string(i)) << type;
    }

    EXPECT_TRUE(test::await(apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n")).success);
    // The write succeeds on the first acknowledgement; the other engine's copy may still be in flight.
    EXPECT_TRUE(test::runUntil([&] {
        return second.configurationRequestCount() == 1 && engine.configurationRequestCount() == 1;
    }));
    second.engineStop();
}

TEST_F(EngineStreamTest, AHealthStreamIsNoEngineStream) {
    const int port = startServer();
    engine.engineStart(kEngineConfig, port);
    ASSERT_TRUE(test::runUntil([&] { return received.size() == 1; }));
    engine.sendRaw("_lumvale_local_grpc_health", "123");
    // The echo comes back on that stream alone; the message goes nowhere else.
    ASSERT_TRUE(test::runUntil([&] { return !engine.receivedMessages().empty(); }));
    EXPECT_EQ(engine.receivedMessages()[0].json, "123");
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(test::await(apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n")).errorCode,
              "CONFIG_NOT_SENT");
}

TEST_F(EngineStreamTest, AfterASoftStopNothingIsSentAndANewStreamEndsAtOnce) {
    const int port = startServer();
    connectEngine(port);
    test::await(server.stopGrpcServer(false));
    test::await(server.sendTypedMessageToClients(5, "other", "text"));
    test::await(server.sendMessageWithStop());
    engine.sendRaw("callback", "{}");
    standin::EngineStandin late;
    late.engineStart(kEngineConfig, port);
    EXPECT_TRUE(test::runUntil([&] { return late.streamCount() == 1 && !late.isStreamOpen(); }));
    late.engineStop();
    EXPECT_TRUE(engine.receivedMessages().empty());
    // Only the capabilities from before the stop came through.
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(handled.size(), 1u);
}

TEST_F(EngineStreamTest, AStopEnqueuedAfterAStartRunsAfterIt) {
    startServer();
    const auto soft = server.stopGrpcServer(false);
    const auto starting = server.startGrpcServer([](const ChatMessage&) {});
    const auto destroying = server.stopGrpcServer(true, true);
    test::await(soft);
    EXPECT_TRUE(logged("stopGrpcServer soft stop"));
    // The start finds the soft-stopped server and destroys it first.
    ASSERT_TRUE(test::runUntil([&] { return clock.pendingTimers() > 0; }));
    clock.advance(base::Duration(50));
    const int port = test::await(starting);
    EXPECT_FALSE(destroying.isCompleted());
    ASSERT_TRUE(test::runUntil([&] { return clock.pendingTimers() > 0; }));
    clock.advance(base::Duration(50));
    test::await(destroying);
    EXPECT_FALSE(test::await(server.isGrpcServerReady(port)));
}

TEST_F(EngineStreamTest, AStartWithAnotherPortRebuildsOnIt) {
    const int first = startServer();
    const int wanted = heldPort.port();
    const auto starting = server.startGrpcServer([](const ChatMessage&) {}, wanted);
    ASSERT_TRUE(test::runUntil([&] { return clock.pendingTimers() > 0; }));
    clock.advance(base::Duration(50));
    EXPECT_EQ(test::await(starting), wanted);
    EXPECT_TRUE(logged("gRPC listener unavailable; rebuilding server"));
    EXPECT_FALSE(test::await(server.isGrpcServerReady(first)));
    connectEngine(wanted);
}

TEST_F(EngineStreamTest, TheInterruptStopsTheServerBeforeTheProcessEnds) {
    connectEngine(startServer());
    ASSERT_TRUE(interrupt.listening());
    const auto stopped = interrupt.fire();
    // The default stop: destroying, with the 500 ms notice wait.
    ASSERT_TRUE(test::runUntil([&] { return clock.pendingTimers() > 0; }));
    clock.advance(base::Duration(499));
    EXPECT_FALSE(stopped.isCompleted());
    clock.advance(base::Duration(1));
    test::await(stopped);
    EXPECT_TRUE(test::runUntil([&] { return !engine.isStreamOpen(); }));
}

TEST_F(EngineStreamTest, AReconnectingEngineComesBackAfterARestartOnItsPort) {
    standin::EngineProfile profile;
    profile.reconnectDelay = std::chrono::milliseconds(20);
    standin::EngineStandin reconnecting(profile);
    const int port = startServer(heldPort.port());
    const auto capabilitiesCount = [&] {
        return std::count_if(received.begin(), received.end(), [](const ChatMessage& m) { return m.type == "capabilities"; });
    };
    reconnecting.engineStart(kEngineConfig, port);
    ASSERT_TRUE(test::runUntil([&] { return capabilitiesCount() == 1; }));

    const auto stopping = server.stopGrpcServer(true, true);
    ASSERT_TRUE(test::runUntil([&] { return clock.pendingTimers() > 0; }));
    clock.advance(base::Duration(50));
    test::await(stopping);
    ASSERT_TRUE(test::runUntil([&] { return !reconnecting.isStreamOpen(); }));
    EXPECT_EQ(test::await(server.startGrpcServer([this](const ChatMessage& m) { handled.push_back(m); }, port)), port);

    ASSERT_TRUE(test::runUntil([&] { return capabilitiesCount() == 2; }));
    EXPECT_GE(reconnecting.streamCount(), 2u);
    EXPECT_TRUE(test::await(apply(kVersion, GrpcConfigUpdateScope::full, "replace_peers=true\n")).success);
    reconnecting.engineStop();
}

TEST_F(EngineStreamTest, ADestroyingStopAfterACompletedSoftStopIsANewRequest) {
    const int port = startServer();
    const auto soft = server.stopGrpcServer(false);
    test::await(soft);
    const auto destroying = server.stopGrpcServer(true, false);
    // Not merged into the finished soft stop: it runs, with the 500 ms notice wait.
    ASSERT_TRUE(test::runUntil([&] { return clock.pendingTimers() > 0; }));
    clock.advance(base::Duration(499));
    EXPECT_FALSE(destroying.isCompleted());
    clock.advance(base::Duration(1));
    test::await(destroying);
    EXPECT_FALSE(test::await(server.isGrpcServerReady(port)));
}

}  // namespace
}  // namespace lumvale
