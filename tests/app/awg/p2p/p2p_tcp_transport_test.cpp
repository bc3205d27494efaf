#include "app/awg/p2p/p2p_tcp_transport.h"

#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "app/awg/p2p/p2p_errors.h"
#include "base/async/fake_clock.h"
#include "standins/gateway_device/p2p_agent_standin.h"
#include "tests/support/fixed_p2p_collection.h"
#include "tests/support/loopback_address.h"
#include "tests/support/run_loop.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace lumvale;
using lumvale::standins::P2PAgentStandin;
using Script = P2PAgentStandin::Script;

// A worker double: reports entry and then, as told, ready; counts the commands it ignores.
struct DeafWorker {
    // When false, the worker hands over no command port, so the transport is left waiting for
    // "ready".
    bool reportReady;
    // Shared, because make() gets its own copy of this struct: the test's copy then reads the same
    // counter that the worker's mailbox raises.
    std::shared_ptr<std::atomic<int>> commands = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<void> operator()(lumvale::P2PTcpWorkerArgs args, lumvale::P2PWorkerLoop&) const {
        args.eventPort->send({base::Json{{"workerEvent", "entry"}, {"sentUs", 0}}, nullptr});
        if (!reportReady) return nullptr;
        // The handler only counts. Neither connect nor shutdown gets an answer, so the transport's
        // own limits have to end both.
        auto port = LoganMailbox::open([counter = commands](LoganMessage) { ++*counter; });
        args.eventPort->send({base::Json{{"workerEvent", "ready"}, {"sentUs", 0}, {"setupUs", 0}}, port});
        // The returned handle keeps the mailbox open for as long as it is held. Its deleter closes
        // the mailbox first and then frees the heap copy of the shared pointer, which plain
        // release of the handle would not do.
        return std::shared_ptr<void>(new std::shared_ptr<LoganMailbox>(port), [](void* p) {
            auto* held = static_cast<std::shared_ptr<LoganMailbox>*>(p);
            (*held)->close();
            delete held;
        });
    }
};

class P2PTcpTransportTest : public ::testing::Test {
protected:
    // Nothing listens on the address yet; a test that wants a refused connection simply leaves out
    // listen().
    void SetUp() override {
        target = test::uniqueLoopbackAddress();
    }

    // Closing has to finish while the fixture's members still exist, since the log callback writes
    // into logs. Advancing by zero leaves the fake time where it is, so this wait cannot itself
    // run into the shutdown limit. The transport is released before the thread count is checked.
    void TearDown() override {
        if (HasFailure()) for (const auto& l : logs) std::fprintf(stderr, "LOG %s\n", l.c_str());
        if (transport) {
            auto closed = transport->close();
            test::runUntil([&] {
                clock.advance(base::Duration::zero());
                return closed.isCompleted();
            });
            transport.reset();
        }
        EXPECT_TRUE(test::runUntil([&] { return threads.liveCount() == 0; }));
    }

    void listen() { agent.listen(QHostAddress(QString::fromStdString(target))); }

    // Uses the real worker unless a test passes a double. A second call replaces the fixture's
    // reference to the previous transport, so close that one first.
    std::shared_ptr<P2PTcpTransport> make(P2PTcpTransport::WorkerEntry entry = lumvale::p2pTcpWorker) {
        transport = P2PTcpTransport::create({target, NetConfig{}, 51852, std::make_shared<test::FixedP2PCollection>(),
                                             [this](const std::string& line) { logs.push_back(line); }, threads, clock,
                                             std::move(entry)});
        return transport;
    }

    // The expectation alone would let the test run on after a failed start; result() rethrows the
    // start's error and ends the test there.
    std::shared_ptr<P2PTcpTransport> started() {
        listen();
        make();
        auto start = transport->start();
        EXPECT_TRUE(test::runUntilComplete(start));
        start.result();
        return transport;
    }

    bool logged(const std::string& part) const {
        return std::any_of(logs.begin(), logs.end(), [&](const auto& l) { return l.find(part) != std::string::npos; });
    }
    // Counts matching lines, not matches: a line that holds the part twice counts once.
    int count(const std::string& part) const {
        return static_cast<int>(
            std::count_if(logs.begin(), logs.end(), [&](const auto& l) { return l.find(part) != std::string::npos; }));
    }

    // Turns an outcome into text so that one comparison covers it: the exception's message, or a
    // marker in angle brackets when the future is still pending after the wait or has succeeded.
    template <class T>
    std::string failure(const base::Future<T>& future) {
        if (!test::runUntilComplete(future)) return "<pending>";
        try {
            future.result();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<succeeded>";
    }

    std::string target;
    base::FakeClock clock;
    lumvale::P2PWorkerThreads threads;
    P2PAgentStandin agent;
    std::vector<std::string> logs;
    // Declared last and so destroyed first, ahead of the logs, threads and clock it was created
    // with.
    std::shared_ptr<P2PTcpTransport> transport;
};

TEST_F(P2PTcpTransportTest, ConnectsCollectsAndRequestsOverTheWire) {
    agent.setNetworkReply({{"serverWireGuardPort", 51820}, {"serverPublicIP", "198.51.100.7"}});
    started();
    EXPECT_TRUE(logged("P2P TCP connected attempt=1/3 durationMs="));

    auto snapshot = transport->collect();
    ASSERT_TRUE(test::runUntilComplete(snapshot));
    EXPECT_EQ(snapshot.result().wireGuardPort, "51852");
    EXPECT_TRUE(logged("collected"));

    // The empty string and the null must both reach the agent; comparing the dumped text below
    // would show a dropped field.
    const base::Json request{{"api", "/get/network"}, {"publicIP", ""}, {"wanIP", nullptr}};
    auto reply = transport->request(request);
    ASSERT_TRUE(test::runUntilComplete(reply));
    EXPECT_EQ(reply.result()["serverWireGuardPort"], 51820);
    ASSERT_EQ(agent.requests().size(), 1u);
    EXPECT_EQ(agent.requests()[0].dump(), request.dump());  // compact, key order kept
    EXPECT_FALSE(transport->terminatedSignal().isCompleted());
}

// A reply counts once a complete JSON object with the request's api plus "/ack" has been put
// together, however it was cut up. An object for another api, a line that is not JSON and a bare
// number are passed over, and a missing line feed does not hold the reply back.
TEST_F(P2PTcpTransportTest, MisbehavingRepliesStillCompleteTheRequest) {
    const struct {
        const char* name;
        // Pieces the agent sends for one reply. In the last case the cut falls after the first
        // byte of a three-byte UTF-8 character, so decoding each piece by itself would fail.
        std::vector<QByteArray> chunks;
    } cases[] = {
        {"split mid-key", {"{\"api\":\"/request/ping/ack\",\"peerSta", "tus\":true}\n"}},
        {"no final line feed", {"{\"api\":\"/request/ping/ack\",\"peerStatus\":true}"}},
        {"older reply first", {"{\"api\":\"/get/network/ack\"}\n{\"api\":\"/request/ping/ack\",\"peerStatus\":true}\n"}},
        {"junk lines first", {"not json\n42\n", "{\"api\":\"/request/ping/ack\",\"peerStatus\":true}\n"}},
        {"character split across segments", {"{\"api\":\"/request/ping/ack\",\"peerStatus\":true,\"n\":\"\xE4", "\xB8\xAD\"}\n"}},
    };
    // One connection serves all the cases in turn, so bytes left over from one, such as the reply
    // without a line feed, must not spoil the next.
    started();
    for (const auto& c : cases) {
        agent.script("/request/ping", Script{Script::Kind::raw, c.chunks});
        auto reply = transport->request({{"api", "/request/ping"}, {"status", true}});
        ASSERT_TRUE(test::runUntilComplete(reply)) << c.name;
        EXPECT_EQ(reply.result()["peerStatus"], true) << c.name;
    }
    EXPECT_TRUE(logged("reason=invalidJson"));
    // The line "42" parses as JSON but is no object, hence its two characters and its own reason;
    // "not json" gives the reason above.
    EXPECT_TRUE(logged("chars=2 reason=nonObjectJson"));
    EXPECT_FALSE(transport->terminatedSignal().isCompleted());
}

TEST_F(P2PTcpTransportTest, AWrongAckApiNeverCompletesTheRequest) {
    // The reply repeats the request's api without the "/ack" ending, so it is no answer to it and
    // the request runs into its limit.
    agent.script("/network/status", Script{Script::Kind::raw, {"{\"api\":\"/network/status\"}\n"}});
    started();
    auto reply = transport->request({{"api", "/network/status"}, {"networkStatus", "ok"}});
    ASSERT_TRUE(test::runUntil([&] { return agent.requests().size() == 1; }));
    // The request has reached the agent by now, so the steps of 2999 and 1 ms add up to the 3000
    // ms limit of this call.
    clock.advance(base::Duration(2999));
    clock.advance(base::Duration(1));
    EXPECT_EQ(failure(reply), "P2P transport timeout");
}

TEST_F(P2PTcpTransportTest, RequestTimeOutClosesTheConnectionButReportsNoTermination) {
    agent.script("/get/network", Script{Script::Kind::silence, {}});
    started();
    auto reply = transport->request({{"api", "/get/network"}});
    ASSERT_TRUE(test::runUntil([&] { return agent.requests().size() == 1; }));
    clock.advance(base::Duration(3000));  // the short limit is not the one of "/get/network"
    // 3000 + 11999 = 14999 ms, one short of this call's limit; the next step makes the 15000 that
    // the log line reports.
    clock.advance(base::Duration(11999));
    EXPECT_FALSE(reply.isCompleted());
    clock.advance(base::Duration(1));
    EXPECT_EQ(failure(reply), "P2P transport timeout");
    EXPECT_TRUE(logged("P2P TCP event=socketClosed reason=responseTimeout api=/get/network pending=true elapsedMs=15000 "
                       "bufferedChars=0 timeoutMs=15000"));
    // The connect call took rpcId 1, so the first request is number 2.
    EXPECT_TRUE(logged("P2P TCP worker event=rpcError stage=requestRpc rpcId=2 errorType=timeoutError"));
    EXPECT_TRUE(test::runUntil([&] { return agent.openConnections() == 0; }));

    // Nothing waits on the dead connection: a later request fails at once.
    EXPECT_EQ(failure(transport->request({{"api", "/request/ping"}, {"status", false}})), "P2P transport operation failed");
    // A request that times out costs the connection, but the transport does not report itself as
    // terminated. Compare the cases where the agent breaks the connection.
    EXPECT_FALSE(transport->terminatedSignal().isCompleted());
    EXPECT_FALSE(logged("event=terminated"));
}

TEST_F(P2PTcpTransportTest, AReplyThatArrivesLateStillCounts) {
    agent.script("/request/network", Script{Script::Kind::held, {}});
    started();
    auto reply = transport->request({{"api", "/request/network"}, {"ip", "192.168.1.5"}, {"port", "51852"}, {"local", true}});
    ASSERT_TRUE(test::runUntil([&] { return agent.requests().size() == 1; }));
    // One millisecond short of the 3000 at which the "/network/status" request above fails; the
    // held reply is let go only now.
    clock.advance(base::Duration(2999));
    agent.releaseHeld();
    ASSERT_TRUE(test::runUntilComplete(reply));
    EXPECT_EQ(reply.result()["api"], "/request/network/ack");
}

// Here the connection ends through what the agent sends or does, not through a limit. The pending
// request fails with "P2P transport closed", and the signal is already complete by then, as the
// check without a wait shows.
TEST_F(P2PTcpTransportTest, HostileAgentFailsTheTransportWithItsReason) {
    const struct {
        const char* name;
        Script script;
        const char* reason;
    } cases[] = {
        {"invalid UTF-8", Script{Script::Kind::raw, {"{\"api\":\"\xC0\xAF\"}\n"}}, "reason=decodeError"},
        {"close", Script{Script::Kind::close, {}}, "reason=remoteEof api=/request/ping pending=true"},
        {"flood", Script{Script::Kind::flood, {}}, "reason=receiveBufferLimit api=/request/ping pending=true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        agent.script("/request/ping", c.script);
        // Only the first round calls started(), which also makes the agent listen; later rounds
        // reuse that listener.
        if (!transport) {
            started();
        } else {
            // One transport per round: a fresh one for each case.
            auto closed = transport->close();
            ASSERT_TRUE(test::runUntilComplete(closed));
            make();
            auto start = transport->start();
            ASSERT_TRUE(test::runUntilComplete(start));
        }
        auto reply = transport->request({{"api", "/request/ping"}, {"status", true}});
        EXPECT_EQ(failure(reply), "P2P transport closed");
        EXPECT_TRUE(transport->terminatedSignal().isCompleted());
        EXPECT_TRUE(logged(std::string("P2P TCP event=socketClosed ") + c.reason));
        EXPECT_TRUE(logged("P2P TCP worker event=terminated "));
        EXPECT_TRUE(logged(" reason=workerReportedTermination"));
        // Without this, lines of an earlier round could satisfy the checks of the next one.
        logs.clear();
    }
}

// No listen() here, so each attempt is refused. The clock never moves, which gives durationMs=0
// and shows that the three attempts follow each other without a timed pause.
TEST_F(P2PTcpTransportTest, RefusedTargetFailsConnectAfterThreeAttempts) {
    make();
    auto start = transport->start();
    EXPECT_EQ(failure(start), "P2P transport operation failed");
    EXPECT_EQ(count("P2P TCP connect failed attempt="), 3);
    EXPECT_TRUE(logged("P2P TCP connect failed attempt=3/3 phase=socketReady durationMs=0 cancelled=false errorType=socketError"));
    EXPECT_TRUE(logged("P2P TCP worker event=rpcError stage=connectRpc rpcId=1 errorType=socketError"));
}

// Three attempts of 2000 ms make 6000, inside the connect call's 7000. The start therefore fails
// with the last attempt's timeout and not with that of the call around it.
TEST_F(P2PTcpTransportTest, EachConnectAttemptIsCappedAndAllFitTheBudget) {
    agent.listenStalled(QHostAddress(QString::fromStdString(target)));
    ASSERT_TRUE(test::runUntil([&] { return agent.stalled(); }));
    make();
    auto start = transport->start();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // Beside the connect call's limit, the attempt's timer on the worker's thread once the attempt has begun.
        ASSERT_TRUE(test::runUntil([&] {
            return transport->stage() == "connectRpc" && count("connect failed") == attempt - 1 && clock.pendingTimers() == 2;
        }));
        // Safe to step only after the wait above: a timer set after the step would count from the
        // later time and miss the 2000 ms mark.
        clock.advance(base::Duration(1999));
        EXPECT_EQ(count("connect failed"), attempt - 1);
        clock.advance(base::Duration(1));
        ASSERT_TRUE(test::runUntil([&] { return count("connect failed") == attempt; }));
    }
    EXPECT_EQ(failure(start), "P2P transport timeout");
    EXPECT_TRUE(logged("P2P TCP connect failed attempt=3/3 phase=socketReady durationMs=2000 cancelled=false "
                       "errorType=timeoutError"));
    EXPECT_EQ(clock.elapsed(), base::Duration(6000));  // within the connect call's 7 s
}

// The second request is refused at once instead of being queued, and the first still gets its own
// reply.
TEST_F(P2PTcpTransportTest, ARequestWhileAnotherIsPendingIsRefused) {
    agent.script("/get/network", Script{Script::Kind::held, {}});
    started();
    auto first = transport->request({{"api", "/get/network"}});
    auto second = transport->request({{"api", "/request/ping"}});
    EXPECT_EQ(failure(second), "P2P transport operation failed");
    ASSERT_TRUE(test::runUntil([&] { return agent.requests().size() == 1; }));
    agent.releaseHeld();
    ASSERT_TRUE(test::runUntilComplete(first));
    EXPECT_EQ(first.result()["api"], "/get/network/ack");
}

TEST_F(P2PTcpTransportTest, AWorkerThatNeverGetsReadyTimesOut) {
    // This worker reports entry but never "ready", so the 5000 ms ready limit decides: 4999 leaves
    // the start pending, one more fails it.
    make(DeafWorker{false});
    auto start = transport->start();
    clock.advance(base::Duration(4999));
    EXPECT_FALSE(start.isCompleted());
    clock.advance(base::Duration(1));
    EXPECT_EQ(failure(start), "P2P TCP worker ready timeout");
    ASSERT_FALSE(logs.empty());
    // The log names the endpoint, address and port together, only by this hash.
    const std::string hash = p2pDiagnosticHash(target + ":58080");
    // rfind with position 0 can match only at the start, so a result of 0 means that the line
    // begins with this text.
    EXPECT_EQ(logs[0].rfind("P2P TCP worker event=readyTimeout controlEndpointHash=" + hash + " stage=", 0), 0u) << logs[0];
    // The value of entryObserved is left open, because the entry message comes from the worker's
    // thread and nothing here waits for it.
    EXPECT_NE(logs[0].find(" elapsedMs=5000 spawnConfirmed=true entryObserved="), std::string::npos) << logs[0];
    EXPECT_NE(logs[0].find(" readyReceived=false buildMode=release rootStartupLagMs=0 entryDelayMs="), std::string::npos);
    EXPECT_NE(logs[0].find(" workerSetupMs=null readyDeliveryMs=null startupWallClock="), std::string::npos);
    EXPECT_NE(logs[0].find(" reason=readyNotReceived"), std::string::npos);
    EXPECT_TRUE(transport->terminatedSignal().isCompleted());
    EXPECT_TRUE(logged("P2P TCP worker event=failed "));
    EXPECT_TRUE(logged(" reason=readyTimeout"));

    // Without a command port nothing can ask it to end: the close kills it after 800 ms.
    clock.advance(base::Duration(800));
    EXPECT_TRUE(logged("P2P TCP worker event=shutdownTimeout "));
    EXPECT_TRUE(logged("P2P TCP worker event=forceKill "));
    EXPECT_TRUE(test::runUntil([&] { return threads.liveCount() == 0; }));
}

TEST_F(P2PTcpTransportTest, AWorkerThatIgnoresCommandsIsTimedOutAndKilled) {
    DeafWorker deaf{true};
    make(deaf);
    auto start = transport->start();
    // The connect call's limit runs from the moment the command is sent.
    ASSERT_TRUE(test::runUntil([&] { return deaf.commands->load() == 1; }));
    EXPECT_TRUE(logs.empty());
    clock.advance(base::Duration(6999));
    EXPECT_FALSE(start.isCompleted());
    clock.advance(base::Duration(1));
    EXPECT_EQ(failure(start), "P2P TCP connect RPC timeout");
    EXPECT_EQ(count("P2P TCP worker event=connectTimeout "), 1);
    EXPECT_TRUE(logged(" stage=connectRpc "));
    EXPECT_TRUE(logged(" readyReceived=true buildMode=release "));
    // A connect timeout has its own event; the "failed" event of the ready timeout must not appear
    // beside it.
    EXPECT_EQ(count("P2P TCP worker event=failed"), 0);

    // The close that the failure started waits 800 ms for the worker, then kills it.
    clock.advance(base::Duration(799));
    EXPECT_FALSE(logged("shutdownTimeout"));
    clock.advance(base::Duration(1));
    EXPECT_TRUE(logged("P2P TCP worker event=shutdownTimeout "));
    EXPECT_TRUE(logged(" reason=exitNotConfirmed"));
    EXPECT_TRUE(logged("P2P TCP worker event=forceKill "));
    EXPECT_TRUE(logged(" reason=shutdownTimeout"));
    // connect, then the shutdown it ignored
    EXPECT_TRUE(test::runUntil([&] { return deaf.commands->load() == 2; }));
    EXPECT_TRUE(test::runUntil([&] { return threads.liveCount() == 0; }));
}

// A close that was asked for is no termination, and a worker that obeys it ends without the
// shutdown timeout. Later calls fail with "unavailable" instead of waiting.
TEST_F(P2PTcpTransportTest, CallsOnAClosedTransportFail) {
    started();
    auto closed = transport->close();
    ASSERT_TRUE(test::runUntilComplete(closed));
    EXPECT_EQ(failure(transport->request({{"api", "/request/ping"}})), "P2P transport unavailable");
    EXPECT_EQ(failure(transport->collect()), "P2P transport unavailable");
    EXPECT_FALSE(transport->terminatedSignal().isCompleted());
    EXPECT_FALSE(logged("shutdownTimeout"));
    EXPECT_TRUE(test::runUntil([&] { return threads.liveCount() == 0; }));
}

}  // namespace
