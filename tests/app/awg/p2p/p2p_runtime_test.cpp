// The P2P controller over the real tunnel runtime core and its command
// executor, the tunnel plug-in and engine stand-ins (the engine's messages
// come over the real loopback gRPC server), the gateway device's agent and
// removal port stand-ins, and real rounds with their control workers. The
// core holds a recording controller that hands every call on to the real one
// (it only keeps the gRPC server's preparation in real time). Time is the
// fake clock's. What a round or a recovery did is read from the engine's peer
// table.
#include "app/awg/p2p/p2p_runtime.h"

#include "app/awg/p2p/p2p_peer_removal.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "standins/gateway_device/removal_port_standin.h"
#include "tests/app/awg/p2p/p2p_path_harness.h"
#include "tests/support/fixed_p2p_collection.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace test {
namespace {

using lumvale::standins::RemovalPortStandin;
using State = P2PControllerState;
using base::Duration;

// Matches a time down to the millisecond with no zone suffix. matches() anchors the whole line, so
// a schedule line that ends with this pattern may carry nothing after the milliseconds.
constexpr char kIsoTime[] = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})";

// One engine peer event as the engine sends it.
struct PeerEventJson {
    // The defaults describe state 4 from the agent's direct peer, so a case names only what
    // differs. In these tests states 4 and 8 count as handshakes, and state 5 counts as a failure.
    std::int64_t state = 4;
    // An unset optional is left out of the message altogether, not sent as null. The controller
    // then logs it as none, which is how the legacy failures without a try are made.
    std::optional<std::int64_t> tryCount;
    std::optional<std::int64_t> sequence;
    std::optional<std::string> sessionId;
    std::string keyBase64 = kPeerKey;
    std::string endpoint = kPublicEndpoint;

    // Builds the text of one peer event. The keys are held in base64 here, but the engine's
    // messages carry them in hex, so the key is converted on the way out.
    base::Json json() const {
        base::Json body{{"state", state}, {"publicKey", HexConverter::toHex(keyBase64)}, {"endPoint", endpoint}};
        if (tryCount) body["try"] = *tryCount;
        if (sessionId) body["sessionId"] = *sessionId;
        if (sequence) body["sequence"] = *sequence;
        return body;
    }
};

// A state 5 event of the direct peer. Passing nullopt as the try makes the legacy form: one such
// failure alone is not accepted, whereas a reported try of 2 is accepted at once.
PeerEventJson directFailure(std::optional<std::int64_t> tryCount, std::optional<std::int64_t> sequence = std::nullopt) {
    return PeerEventJson{.state = 5, .tryCount = tryCount, .sequence = sequence};
}
// The same event from the cloud peer, told apart by both key and endpoint. The try is sent for
// handshake states too, with 1 as its default.
PeerEventJson cloudEvent(std::int64_t state, std::int64_t tryCount = 1) {
    return PeerEventJson{.state = state, .tryCount = tryCount, .keyBase64 = kCloudKey, .endpoint = kCloudEndpoint};
}

// The fixture puts recorders between the controller and the core. Tests choose one of three
// entries: startDriven() lets the core run the controller, startAttached() leaves the driving to
// the test, and adopted() begins on an active direct path. Afterwards they read the recorded
// lines, commands and callbacks together with the engine's routing.
class P2PRuntimeTest : public P2PPathHarness {
public:
    using VpnPluginHarness::clock;

    P2PRuntimeTest() {
        // The device's services answer on the tunnel target, which the core's probes need.
        targetAnswer = [](const std::string&, int) { return base::Future<bool>::value(true); };
        // Installed before the runtime is built, hence the check of the pointer. The counter moves
        // for each message, whatever the controller makes of it, so deliver() can also wait for
        // events that are ignored or rejected.
        onEngineMessage = [this](const ChatMessage& message) {
            ++routed;
            if (runtime) runtime->routeGrpcMessage(message);
        };
        // The callbacks are copied from the recording controller at this point, so they must be
        // built after the harness has them in place. The retry list is left at its default here;
        // only the test of the empty list passes one.
        runtime = std::make_unique<P2PRuntime>(callbacks(), services());
        useRealLiveness();
    }
    // Teardown order matters. The controller is stopped first, so that the answers released
    // afterwards find nothing to continue. Then the held waits are let go, because the final drain
    // expects no live worker and no open command answer.
    ~P2PRuntimeTest() override {
        if (HasFailure()) {
            // Both logs are printed before the stop below, so a failed test shows what the
            // controller and the core logged up to its end, without the teardown's lines.
            for (const auto& line : runtimeLogs) std::fprintf(stderr, "P2P %s\n", line.c_str());
            for (const auto& line : logs) std::fprintf(stderr, "CORE %s\n", line.c_str());
        }
        runtime->stopScheduling("testEnded");
        releasePorts();
        for (auto& held : heldFlushes) {
            if (!held.isCompleted()) held.complete();
        }
        engine.releaseHeldAcks();
        agent.releaseHeld();
        EXPECT_TRUE(drain([&] { return threads.liveCount() == 0 && allAnswered(); }));
        // The runtime is a member of this class and is destroyed before the inherited harness, so
        // the recording controller must let go of its pointer while the runtime still exists.
        p2p.real = nullptr;
    }

    // The core's callbacks, each recorded on its way.
    P2PController::Callbacks callbacks() {
        // Callbacks not replaced below stay the core's own. Of the replaced ones, the log, the
        // active flag, the remote address, the channel state and the round failure end here in a
        // record; cloud handshakes, cloud failures, commands and port reads are also handed on.
        P2PController::Callbacks core = p2p.callbacks;
        P2PController::Callbacks c = core;
        c.log = [this](const std::string& line) { runtimeLogs.push_back(line); };
        c.onActiveChanged = [this](bool value) { active.push_back(value); };
        c.onRemotePublicIp = [this](const std::string& ip) { remoteIps.push_back(ip); };
        // The core's callbacks are captured by value, because the local copy ends with this
        // function while the lambda lives as long as the runtime.
        c.recordCloudHandshake = [this, core](base::Clock::WallTime at) {
            ++cloudHandshakes;
            core.recordCloudHandshake(at);
        };
        c.onCloudPeerFailure = [this, core](const CloudPeerFailureEvent& event) {
            cloudFailures.push_back(event);
            core.onCloudPeerFailure(event);
        };
        // Records the command before it is answered, so a test can wait for a command whose answer
        // is still held. The future is kept as well, which lets allAnswered() tell whether the
        // core or the test's substitute still owes a reply.
        c.handleConfigCommand = [this, core](P2PConfigCommand command) {
            commands.push_back(command);
            base::Future<P2PConfigCommandResult> answer =
                answerCommand ? answerCommand(command, core.handleConfigCommand) : core.handleConfigCommand(command);
            answers.push_back(answer);
            return answer;
        };
        c.onControlChannelChanged = [this](bool open, const std::string&) { channel.push_back(open); };
        c.onRoundFailed = [this] {
            // Counted before the throw, since failRounds() and the failure checks rely on the
            // count even though this callback ends in an exception.
            ++roundFailures;
            throw std::runtime_error("path capture failed");  // ignored by the controller
        };
        // The order of the checks gives holding precedence over a scripted answer, and a scripted
        // answer over the core's real read. Each attempt is counted, held or not, so the retries
        // within one round show up in portReads.
        c.readListenPort = [this, core]() -> base::Future<std::optional<int>> {
            ++portReads;
            if (holdListenPort) return heldPorts.emplace_back().future();
            if (listenPortAnswer) return listenPortAnswer();
            return core.readListenPort();
        };
        return c;
    }
    P2PRuntime::Services services() {
        return P2PRuntime::Services{.grpcServer = server,
                                    .threads = threads,
                                    .collector = std::make_shared<FixedP2PCollection>(snapshot),
                                    .clock = clock,
                                    .flushLog = [this]() -> base::Future<void> {
                                        // Holding the flush stops a recovery between its decision
                                        // and its command, because the controller waits for the
                                        // log before it asks the core for the cloud routing.
                                        if (holdFlush) return heldFlushes.emplace_back().future();
                                        return done();
                                    }};
    }

    // The core drives the controller from the session's start on.
    void startDriven() {
        // Attached before the start, so the calls the core makes while the tunnel comes up already
        // reach the real controller.
        p2p.real = runtime.get();
        start();
    }
    // A session the controller knows of but that the test drives itself.
    void startAttached() {
        start();
        // Attached only after the start, so the core's own start calls do not begin a round. The
        // session is then given by hand, and the lines up to here are dropped so that tests can
        // count their own lines from zero.
        p2p.real = runtime.get();
        runtime->updateSession("fullAccess", util.currentConfig(), roundConnection());
        runtimeLogs.clear();
    }
    // Active on the agent's direct peer without a round, as after an adoption.
    void adopted() {
        startAttached();
        Peers peer;
        peer.endPoint = kPublicEndpoint;
        peer.publicKey = kPeerKey;
        peer.isP2p = true;
        // Adoption makes the path active without a schedule, a round or a command, so the counts
        // of these start at zero in the tests built on it.
        runtime->adoptActivePeer(peer);
    }

    // Sends over the engine's stream and waits until the controller had it.
    void send(const PeerEventJson& event) {
        deliver([&] { engine.sendPeerEvent(event.json()); });
    }
    // Only the inner text is malformed. The envelope is valid and dump() escapes the text, so the
    // message gets through the stream and it is the controller that has to reject it.
    void sendMalformed(const std::string& text) {
        deliver([&] {
            engine.sendRaw("callback", base::Json{{"id", 0}, {"type", "callback"}, {"text", text}}.dump());
        });
    }
    void deliver(const std::function<void()>& sending) {
        // The count is taken before sending, so a message that arrives quickly is not missed by
        // the wait below.
        const std::size_t before = routed;
        sending();
        ASSERT_TRUE(runUntil([&] { return routed > before; }));
    }

    // May be called repeatedly: a test releases its reads and the destructor does so again, so
    // answers that were already given are skipped. It does not clear holdListenPort; while that is
    // set, new reads are held again.
    void releasePorts() {
        for (auto& held : heldPorts) {
            if (!held.isCompleted()) held.complete(std::optional<int>(kListenPort));
        }
    }
    // True as well when no command was sent, so a drain on it does not wait in tests that have no
    // commands.
    bool allAnswered() const {
        return std::all_of(answers.begin(), answers.end(), [](const auto& answer) { return answer.isCompleted(); });
    }
    // Returns the controller's lines that contain the part, in the order they were logged. Tests
    // use it to count lines and to compare whole sequences.
    std::vector<std::string> linesWith(const std::string& part) const {
        std::vector<std::string> found;
        std::copy_if(runtimeLogs.begin(), runtimeLogs.end(), std::back_inserter(found),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
        return found;
    }
    bool hasLine(const std::string& line) const {
        return std::find(runtimeLogs.begin(), runtimeLogs.end(), line) != runtimeLogs.end();
    }
    // The pattern must cover one whole line. Alternatives have to stand in a group, as in
    // action=(complete|failed); a bare bar would split the pattern, leaving each side anchored at
    // one end only.
    bool matches(const std::string& pattern) const {
        const QRegularExpression expression(QString::fromStdString("\\A" + pattern + "\\z"));
        return std::any_of(runtimeLogs.begin(), runtimeLogs.end(), [&](const std::string& line) {
            return expression.match(QString::fromStdString(line)).hasMatch();
        });
    }
    std::size_t sent(P2PConfigOperation operation) const {
        return std::count_if(commands.begin(), commands.end(),
                             [operation](const P2PConfigCommand& c) { return c.operation == operation; });
    }
    // Lists the planned delays in the order they were logged, as text. For delayMs=5000 followed
    // by a space, the marker is 8 characters and the space lies 12 after its start, so 12 - 8 = 4
    // characters are cut out: 5000.
    std::vector<std::string> scheduleDelays() const {
        std::vector<std::string> delays;
        for (const std::string& line : linesWith(" action=schedule ")) {
            const auto at = line.find("delayMs=");
            delays.push_back(line.substr(at + 8, line.find(' ', at) - at - 8));
        }
        return delays;
    }
    // Lets the planned rounds run, each failing, until `count` failed.
    void failRounds(int count) {
        // The count is a total since the start of the test, not a number of further rounds:
        // failRounds(3) followed later by failRounds(5) runs two more. A round must already be
        // planned, because the newest logged delay tells how far to move the clock.
        while (roundFailures < count) {
            const int failed = roundFailures;
            clock.advance(Duration(std::stoll(scheduleDelays().back())));
            // Waits for the next plan too, since the next turn of the loop reads its delay. A
            // failed assertion returns from this method, which also ends a loop whose count would
            // otherwise stand still.
            ASSERT_TRUE(drain([&] { return roundFailures == failed + 1 && runtime->hasScheduledRetry(); }));
        }
    }
    // Builds the id that the round's lines carry: a hash of the session's connection id, then the
    // generation. The raw connection id does not appear in it.
    std::string roundId(int generation) const {
        return p2pDiagnosticHash("conn-1") + "-" + std::to_string(generation);
    }

    std::unique_ptr<P2PRuntime> runtime;
    std::vector<std::string> runtimeLogs;
    std::vector<bool> active;
    std::vector<std::string> remoteIps;
    int cloudHandshakes = 0;
    std::vector<CloudPeerFailureEvent> cloudFailures;
    std::vector<P2PConfigCommand> commands;  // those that reached the core
    std::vector<base::Future<P2PConfigCommandResult>> answers;
    // Replaces the core's answer when set. The command then reaches the core only if the function
    // passes it to the second argument; when empty, the core answers itself.
    std::function<base::Future<P2PConfigCommandResult>(
        const P2PConfigCommand&, const std::function<base::Future<P2PConfigCommandResult>(P2PConfigCommand)>& core)>
        answerCommand;
    std::vector<bool> channel;
    int roundFailures = 0;
    int portReads = 0;
    // Applies to reads that begin while it is true. Clearing it does not answer the reads already
    // held; that takes releasePorts().
    bool holdListenPort = false;
    std::vector<base::Completer<std::optional<int>>> heldPorts;
    std::function<base::Future<std::optional<int>>()> listenPortAnswer;
    bool holdFlush = false;
    std::vector<base::Completer<void>> heldFlushes;
    std::size_t routed = 0;
};

// Tells whether the agent has received a request for exactly this API, which tests use to see how
// far a round has come.
bool asked(const P2PRuntimeTest& t, const std::string& api) {
    const std::vector<std::string> sent = t.apis();
    return std::find(sent.begin(), sent.end(), api) != sent.end();
}

// Echoes the command's id and configuration version, so the controller can take the result as the
// answer to the command it sent. Success and disposition are separate: an answer can succeed and
// still say that nothing was written.
P2PConfigCommandResult answered(const P2PConfigCommand& command, bool success, const std::string& code,
                                P2PConfigDisposition disposition) {
    return P2PConfigCommandResult{.commandId = command.commandId,
                                  .success = success,
                                  .configVersion = command.configVersion,
                                  .errorCode = code,
                                  .disposition = disposition};
}

TEST_F(P2PRuntimeTest, AnEmptyRetryListIsRefused) {
    try {
        // The empty list is the third argument. FAIL() returns from the test and does not throw,
        // so the handler below cannot swallow it, and an exception of another type fails the test
        // as well.
        P2PRuntime refused(callbacks(), services(), {});
        FAIL() << "constructed";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "retryDelays is empty");
    }
}

// The whole path: tunnel start, the engine's stream, a round, the direct path
// active on the engine; repeated failures of the direct peer, the recovery
// through the core back to the relay and a new round 5 s later; then a
// disconnect that tells the peer.
TEST_F(P2PRuntimeTest, ADirectPathFromTheTunnelStartToTheDisconnect) {
    RemovalPortStandin removalPort(clock);
    removalPort.listen(QHostAddress(QString::fromStdString(target)));
    engine.scriptPeerEvents(kPublicEndpoint, {peerEvent(4)});
    // The first round waits for its listen port until the engine told what it can do.
    holdListenPort = true;
    startDriven();
    ASSERT_TRUE(runUntil([&] { return hasLine("AWG capabilities protocolVersion=2 p2pV2=true") && !heldPorts.empty(); }));
    // Cleared before the release, so that any read made from here on, including the second
    // round's, goes to the core.
    holdListenPort = false;
    releasePorts();
    ASSERT_TRUE(drain([&] { return runtime->state() == State::p2pActive; }));

    EXPECT_EQ(routing(), switched(kPublicEndpoint));
    EXPECT_EQ(active, std::vector<bool>{true});
    EXPECT_EQ(remoteIps, std::vector<std::string>{"198.51.100.20"});
    EXPECT_EQ(channel.back(), false);
    EXPECT_TRUE(hasLine("AWG capabilities protocolVersion=2 p2pV2=true"));
    EXPECT_TRUE(matches("P2P controller state=relay action=schedule reason=start generation=\\d+ delayMs=0 "
                        "nextAttemptAt=" + std::string(kIsoTime)));
    // Read from the controller and not written out, because the driven start decides how often the
    // generation moved before this round.
    const int first = runtime->negotiationGeneration();
    EXPECT_TRUE(matches("P2P round=" + roundId(first) + " action=complete outcome=active durationMs=\\d+ "
                        "vpnSessionHash=\\w+ p2pAttempt=1 negotiationGeneration=" + std::to_string(first)));
    // The round's own lines carry the round's id and suffix.
    EXPECT_TRUE(matches("P2P round=" + roundId(first) + " P2P outcome success=true .* p2pAttempt=1 "
                        "negotiationGeneration=" + std::to_string(first)));
    ASSERT_TRUE(runtime->identitySnapshot());
    EXPECT_EQ(runtime->identitySnapshot()->p2pEndpoint(), kPublicEndpoint);

    // A failure the engine already retried: the cloud routing is restored through the core.
    PeerEventJson failure = directFailure(2, 1000);
    // Once the controller has seen an engine session, it ignores events that name a different one.
    // The failure therefore carries the running engine's id.
    failure.sessionId = engine.sessionId();
    send(failure);
    EXPECT_TRUE(hasLine("P2P active action=failure reportedTry=2 sequence=1000 accepted=true"));
    // Relay alone is not enough to wait for: the retry must be planned too, because the clock is
    // moved by its delay further down.
    ASSERT_TRUE(drain([&] { return runtime->state() == State::relay && runtime->hasScheduledRetry(); }));
    EXPECT_EQ(routing(), cloudOnly());
    EXPECT_EQ(active, (std::vector<bool>{true, false}));
    ASSERT_EQ(sent(P2PConfigOperation::restoreCloud), 1u);
    EXPECT_EQ(commands.back().recoveryRequest->trigger, P2PRecoveryTrigger::reportedHandshakeFailures);
    // The new round does not follow the recovery at once. It waits the first retry delay, 5000 ms,
    // the same as after a first failed round.
    EXPECT_EQ(scheduleDelays().back(), "5000");
    EXPECT_NE(linesWith(" action=schedule reason=cloudRecovered ").size(), 0u);

    engine.scriptPeerEvents(kPublicEndpoint, {peerEvent(4)});
    clock.advance(Duration(5000));
    ASSERT_TRUE(drain([&] { return runtime->state() == State::p2pActive; }));
    EXPECT_EQ(routing(), switched(kPublicEndpoint));
    EXPECT_EQ(linesWith(" action=complete outcome=active ").size(), 2u);

    // Goes through the utility like a user's disconnect, so this also covers the core's call into
    // the controller and the shutdown of stream and workers.
    const base::Future<void> disconnected = util.disconnect(true);
    ASSERT_TRUE(drain([&] { return disconnected.isCompleted(); }));
    EXPECT_NO_THROW(disconnected.result());
    // One notification reaches the peer's port three times. The overlapping disconnects further
    // down also count three arrivals for a single completed removal.
    ASSERT_EQ(removalPort.arrivals().size(), 3u);
    EXPECT_EQ(removalPort.arrivals()[0].payload, R"({"api":"/p2p/peer/remove"})");
    EXPECT_TRUE(matches("Peer removal completed targetHash=" + p2pDiagnosticHash(target) + " elapsedMs=\\d+"));
    EXPECT_EQ(runtime->state(), State::stopped);
    EXPECT_TRUE(runUntil([&] { return !engine.isStreamOpen(); }));
    EXPECT_TRUE(runUntil([&] { return threads.liveCount() == 0; }));
}

TEST_F(P2PRuntimeTest, FailedRoundsWaitLongerEachTimeUpToEightySeconds) {
    // A read that completes without a port counts as a failed attempt and is retried like one that
    // raised an error. It keeps each round from getting as far as a command.
    listenPortAnswer = [] { return base::Future<std::optional<int>>::value(std::nullopt); };
    startAttached();
    // The result is there without any draining, since start() only plans the round and does not
    // wait for it.
    ASSERT_TRUE(runtime->start().result());
    failRounds(6);
    // Six failures give seven entries: the 0 of the start, then one delay after each failure. Once
    // the list is used up, its last value, 80000, is repeated.
    EXPECT_EQ(scheduleDelays(), (std::vector<std::string>{"0", "5000", "10000", "20000", "40000", "80000", "80000"}));
    // Four reads per round, 200, 500 and 1000 ms apart.
    EXPECT_EQ(portReads, 24);
    EXPECT_EQ(linesWith("P2P runtime listen port action=retry attempt=").size(), 18u);
    EXPECT_TRUE(hasLine("P2P runtime listen port action=retry attempt=3/4"));
    const int generation = runtime->negotiationGeneration();
    // The duration is the sum of the waits between the reads: 200 + 500 + 1000 = 1700 ms. No VPN
    // session was reached, so its hash is none.
    EXPECT_TRUE(hasLine("P2P round=" + roundId(generation) + " action=failed reason=P2PStateError durationMs=1700 "
                        "vpnSessionHash=none p2pAttempt=6 negotiationGeneration=" + std::to_string(generation)));
    EXPECT_TRUE(hasLine("P2P round=" + roundId(generation) + " action=complete outcome=relay "
                        "reason=roundFailedBeforeConfig durationMs=1700 vpnSessionHash=none p2pAttempt=6 "
                        "negotiationGeneration=" + std::to_string(generation)));
    // Nothing was written to the engine, so a failure this early sends neither a rollback nor a
    // restore.
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(routing(), cloudOnly());
}

TEST_F(P2PRuntimeTest, ALastListenPortReadThatFailsNamesItsError) {
    // Each of the four reads raises this error, but the round logs only one failure, after the
    // last of them. The reason is the exception's type name, where a missing port gives
    // P2PStateError.
    listenPortAnswer = [] {
        return base::Future<std::optional<int>>::error(std::make_exception_ptr(std::out_of_range("no port")));
    };
    startAttached();
    runtime->start();
    ASSERT_TRUE(drain([&] { return roundFailures == 1; }));
    EXPECT_EQ(linesWith(" action=failed reason=out_of_range durationMs=1700 ").size(), 1u);
}

TEST_F(P2PRuntimeTest, StartBringsAFarRetryForwardToFiveSecondsButKeepsANearOne) {
    listenPortAnswer = [] { return base::Future<std::optional<int>>::value(std::nullopt); };
    startAttached();
    runtime->start();
    // Four failures lead to a plan 40000 ms ahead, far enough for an explicit start to move it
    // forward.
    failRounds(4);
    ASSERT_EQ(scheduleDelays().back(), "40000");

    EXPECT_TRUE(runtime->start().result());
    EXPECT_EQ(linesWith(" action=schedule reason=explicitP2PStart ").size(), 1u);
    EXPECT_EQ(scheduleDelays().back(), "5000");
    // Of the 5000 ms, 2000 are left now. Another start or a hint without urgency would plan 5000
    // ms from here, which is later, so the earlier plan stays and no schedule line is added.
    clock.advance(Duration(3000));
    const std::size_t planned = scheduleDelays().size();
    EXPECT_TRUE(runtime->start().result());
    runtime->hintRetry("networkAvailable", false);
    EXPECT_EQ(scheduleDelays().size(), planned) << "2 s ahead is sooner than 5 s";
    // With true as the second argument, the hint does not settle for 5 s: it replaces even the
    // near plan with one that is due immediately.
    runtime->hintRetry("foreground", true);
    EXPECT_EQ(scheduleDelays().back(), "0");
}

// A direct path starts the delays over: after it, failed rounds wait 5 s
// again, not where the failures before it left off.
TEST_F(P2PRuntimeTest, ASuccessStartsTheRetryDelaysOver) {
    const auto noPort = [] { return base::Future<std::optional<int>>::value(std::nullopt); };
    listenPortAnswer = noPort;
    startAttached();
    runtime->start();
    failRounds(3);
    ASSERT_EQ(scheduleDelays().back(), "20000");

    // Without a scripted answer the reads go to the core again, so this round gets its port and
    // can succeed.
    listenPortAnswer = nullptr;
    engine.scriptPeerEvents(kPublicEndpoint, {peerEvent(4)});
    clock.advance(Duration(20000));
    ASSERT_TRUE(drain([&] { return runtime->state() == State::p2pActive; }));

    listenPortAnswer = noPort;
    PeerEventJson failure = directFailure(2);
    failure.sessionId = engine.sessionId();
    send(failure);
    ASSERT_TRUE(drain([&] { return runtime->state() == State::relay && runtime->hasScheduledRetry(); }));
    failRounds(5);
    const std::vector<std::string> delays = scheduleDelays();
    // The two 5000 entries in a row have different causes. The first is planned by the recovery to
    // the relay, the second by the first round that fails after it; the next failure then moves on
    // to 10000.
    EXPECT_EQ(delays, (std::vector<std::string>{"0", "5000", "10000", "20000", "5000", "5000", "10000"}));
    EXPECT_EQ(linesWith(" action=schedule reason=cloudRecovered ").size(), 1u);
}

// What the controller's 90 s deadline leaves: it starts before the round
// exists, so it fires first, and the abandoned round's rollback is refused as
// stale without reaching the core.
struct DeadlineCase {
    const char* name;
    std::function<void(P2PRuntimeTest&)> arrange;
    // Whether the engine may hold something of the round when the deadline ends it. Only then must
    // the controller ask the core for the cloud routing; otherwise it goes to relay without a
    // command.
    bool recovers;
    std::string line;
};

class RoundDeadlines : public P2PRuntimeTest, public testing::WithParamInterface<DeadlineCase> {};

TEST_P(RoundDeadlines, EndTheRoundAndGoToRelayOrRecovery) {
    const DeadlineCase& c = GetParam();
    // The holds and scripts are set before the session starts, so they are in place when the round
    // makes its first read or request.
    c.arrange(*this);
    startAttached();
    runtime->start();
    // The first round is planned with delay 0. The flush lets it begin at the current time, which
    // is why the duration below is exactly 90000 ms.
    clock.flush();
    // Ensures that the round really stands in the wait the case is about before the clock jumps.
    // With a held port that is the first read; otherwise it is the agent's network request, which
    // follows the install.
    ASSERT_TRUE(runUntil([&] { return portReads > 0 && (holdListenPort || asked(*this, "/request/network")); }));
    clock.advance(P2PRuntime::kRoundDeadline);
    ASSERT_TRUE(drain([&] { return runtime->state() != State::negotiating && allAnswered(); }));
    // The session's first round: the session's arrival and the round each moved the generation.
    EXPECT_TRUE(matches("P2P round=" + roundId(2) + " action=failed reason=roundDeadline durationMs=90000 "
                        "vpnSessionHash=none p2pAttempt=1 negotiationGeneration=2"));
    EXPECT_EQ(linesWith(c.line).size(), 1u) << c.line;
    EXPECT_EQ(sent(P2PConfigOperation::rollbackCloud), 0u) << "the abandoned rollback is stale";
    EXPECT_EQ(sent(P2PConfigOperation::restoreCloud), c.recovers ? 1u : 0u);
    EXPECT_TRUE(drain([&] { return routing() == cloudOnly(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RoundDeadlines,
    testing::Values(
        DeadlineCase{"DuringTheListenPortRead", [](P2PRuntimeTest& t) { t.holdListenPort = true; }, false,
                     " action=complete outcome=relay reason=roundFailedBeforeConfig "},
        DeadlineCase{"AfterAnAppliedInstall",
                     [](P2PRuntimeTest& t) { t.agent.script("/request/network", {P2PAgentStandin::Script::Kind::held, {}}); },
                     true, "P2P controller action=recovery reason=roundInterruptedAfterConfig "},
        // The only command was answered as not written: the engine holds nothing of the round.
        DeadlineCase{"AfterAnInstallAnsweredNotWritten",
                     [](P2PRuntimeTest& t) {
                         // The agent takes the request but does not answer until it is released,
                         // so the round is still open when its deadline comes.
                         t.agent.script("/request/network", {P2PAgentStandin::Script::Kind::held, {}});
                         // The core is not called, so the engine's table stays as it was. Success
                         // lets the round go on to its network request, while notWritten tells the
                         // controller that there is nothing to undo.
                         t.answerCommand = [](const P2PConfigCommand& command, const auto&) {
                             return base::Future<P2PConfigCommandResult>::value(
                                 answered(command, true, "", P2PConfigDisposition::notWritten));
                         };
                     },
                     false, " action=complete outcome=relay reason=roundFailedBeforeConfig "}),
    [](const testing::TestParamInfo<DeadlineCase>& info) { return std::string(info.param.name); });

// What the core answers a cloud restore with, and what follows.
struct RecoveryAnswer {
    const char* name;
    std::string code;  // empty: the core raises
    std::string line;
    // True for a deferred restore, an unavailable read and a configuration not written: the
    // controller then plans its own second attempt. Waiting for the network, a cancelled recovery
    // and a raised error leave the next step to the owner.
    bool asksAgainAfterFiveSeconds;
};

class RecoveryAnswers : public P2PRuntimeTest, public testing::WithParamInterface<RecoveryAnswer> {};

TEST_P(RecoveryAnswers, DecideWhetherTheControllerAsksAgain) {
    const RecoveryAnswer& c = GetParam();
    answerCommand = [&c](const P2PConfigCommand& command, const auto&) {
        if (c.code.empty()) {
            return base::Future<P2PConfigCommandResult>::error(std::make_exception_ptr(std::runtime_error("stale")));
        }
        return base::Future<P2PConfigCommandResult>::value(
            answered(command, false, c.code, P2PConfigDisposition::uncertain));
    };
    adopted();
    // Try 2 is accepted at once, so this single event starts the recovery whose answer is being
    // tested.
    send(directFailure(2));
    ASSERT_TRUE(runUntil([&] { return !linesWith(c.line).empty(); })) << c.line;
    EXPECT_EQ(sent(P2PConfigOperation::restoreCloud), 1u);
    EXPECT_EQ(runtime->state(), State::recovering);
    // Only the deferred restore is planned; every other answer waits for the owner.
    EXPECT_EQ(runtime->hasScheduledRetry(), c.asksAgainAfterFiveSeconds);
    if (!c.asksAgainAfterFiveSeconds) return;
    // Stops 1 ms before the first retry delay, at 4999 of 5000 ms, to show that the second restore
    // is not sent early. The last millisecond below brings it.
    clock.advance(P2PRuntime::kRetryDelays.front() - Duration(1));
    EXPECT_EQ(sent(P2PConfigOperation::restoreCloud), 1u);
    clock.advance(Duration(1));
    ASSERT_TRUE(runUntil([&] { return sent(P2PConfigOperation::restoreCloud) == 2; }));
    EXPECT_EQ(linesWith("P2P controller action=recovery reason=deferredCloudRestore ").size(), 1u);
    // The second command keeps the trigger of the failure that began the recovery, although the
    // log now gives deferredCloudRestore as the reason.
    EXPECT_EQ(commands.back().recoveryRequest->trigger, P2PRecoveryTrigger::reportedHandshakeFailures);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecoveryAnswers,
    testing::Values(
        RecoveryAnswer{"NetworkWaiting", "NETWORK_WAITING", "P2P controller action=waitingForNetwork recoveryId=p2p-", false},
        RecoveryAnswer{"Deferred", "CONFIG_RECOVERY_DEFERRED",
                       "P2P controller state=recovering action=awaitOwnerRetry reason=recoveryFailed:CONFIG_RECOVERY_DEFERRED",
                       true},
        RecoveryAnswer{"ReadUnavailable", "CONFIG_READ_UNAVAILABLE",
                       "P2P controller state=recovering action=awaitOwnerRetry reason=recoveryFailed:CONFIG_READ_UNAVAILABLE",
                       true},
        RecoveryAnswer{"NotWritten", "CONFIG_NOT_WRITTEN",
                       "P2P controller state=recovering action=awaitOwnerRetry reason=recoveryFailed:CONFIG_NOT_WRITTEN",
                       true},
        RecoveryAnswer{"Cancelled", "RECOVERY_CANCELLED",
                       "P2P controller state=recovering action=awaitOwnerRetry reason=recoveryFailed:RECOVERY_CANCELLED",
                       false},
        RecoveryAnswer{"Raised", "", "P2P controller state=recovering action=awaitOwnerRetry reason=recoveryException:runtime_error",
                       false}),
    [](const testing::TestParamInfo<RecoveryAnswer>& info) { return std::string(info.param.name); });

// Engine events while the direct path is active.
struct ActiveEvents {
    const char* name;
    std::vector<PeerEventJson> events;
    Duration gap{0};  // between consecutive events
    bool recovers;
    // The complete list in order, refused failures included. Events ignored for their session,
    // sequence or peer leave no line, so those cases expect an empty list.
    std::vector<std::string> failureLines;
};

class ActivePathWatch : public P2PRuntimeTest, public testing::WithParamInterface<ActiveEvents> {};

TEST_P(ActivePathWatch, AsksForARecoveryOnlyOnAcceptedFailures) {
    const ActiveEvents& c = GetParam();
    adopted();
    for (std::size_t i = 0; i < c.events.size(); ++i) {
        // The gap lies between two events, not before the first, so the first event arrives at the
        // time of the adoption.
        if (i > 0) clock.advance(c.gap);
        send(c.events[i]);
    }
    EXPECT_EQ(linesWith("P2P active action=failure "), c.failureLines);
    EXPECT_EQ(!linesWith("P2P controller action=recovery reason=activePeerFailure ").empty(), c.recovers);
    // Checked before the drain below. The real core answers the restore, and once it has, the
    // controller may have moved on from recovering.
    EXPECT_EQ(runtime->state(), c.recovers ? State::recovering : State::p2pActive);
    EXPECT_TRUE(cloudFailures.empty()) << "no direct-peer event reaches the cloud liveness watch";
    ASSERT_TRUE(drain([&] { return allAnswered(); }));
}

// Sets the sequence along with the session, so leaving it out clears a sequence that the event
// already had.
PeerEventJson inSession(PeerEventJson event, const char* session, std::optional<std::int64_t> sequence = std::nullopt) {
    event.sessionId = session;
    event.sequence = sequence;
    return event;
}
// A handshake of the direct peer in state 8. It serves to teach the controller a session or
// sequence number, and to clear failures.
PeerEventJson established(std::optional<std::int64_t> sequence = std::nullopt) {
    return PeerEventJson{.state = 8, .sequence = sequence};
}

// The rows mark the limits from both sides. Reported tries of 0 and 1 are refused however often
// they come, 2 is accepted. Two legacy failures count together at 10500 ms apart but not at 11000
// ms. After sequence 7, another 7 is dropped and 8 is taken.
INSTANTIATE_TEST_SUITE_P(
    Table, ActivePathWatch,
    testing::Values(
        ActiveEvents{"ARetriedFailureAtOnce", {directFailure(2, 4)}, Duration(0), true,
                     {"P2P active action=failure reportedTry=2 sequence=4 accepted=true"}},
        ActiveEvents{"TryOneNever",
                     {directFailure(1), directFailure(1), directFailure(0)},
                     Duration(0),
                     false,
                     {"P2P active action=failure reportedTry=1 sequence=none accepted=false",
                      "P2P active action=failure reportedTry=1 sequence=none accepted=false",
                      "P2P active action=failure reportedTry=0 sequence=none accepted=false"}},
        ActiveEvents{"TwoLegacyFailuresTenAndAHalfSecondsApart",
                     {directFailure(std::nullopt), directFailure(std::nullopt)},
                     Duration(10500),
                     true,
                     {"P2P active action=failure reportedTry=none sequence=none accepted=false",
                      "P2P active action=failure reportedTry=none sequence=none accepted=true"}},
        ActiveEvents{"TwoLegacyFailuresElevenSecondsApart",
                     {directFailure(std::nullopt), directFailure(std::nullopt)},
                     Duration(11000),
                     false,
                     {"P2P active action=failure reportedTry=none sequence=none accepted=false",
                      "P2P active action=failure reportedTry=none sequence=none accepted=false"}},
        // A handshake in between clears the remembered failures.
        ActiveEvents{"AHandshakeClearsTheLegacyFailures",
                     {directFailure(std::nullopt), established(), directFailure(std::nullopt)},
                     Duration(1000),
                     false,
                     {"P2P active action=failure reportedTry=none sequence=none accepted=false",
                      "P2P active action=failure reportedTry=none sequence=none accepted=false"}},
        ActiveEvents{"AnotherEngineSessionIsIgnored",
                     {inSession(established(), "engine-a"), inSession(directFailure(2), "engine-b")},
                     Duration(0),
                     false,
                     {}},
        ActiveEvents{"AnEventWithoutSessionIsAccepted",
                     {inSession(established(), "engine-a"), directFailure(2)},
                     Duration(0),
                     true,
                     {"P2P active action=failure reportedTry=2 sequence=none accepted=true"}},
        ActiveEvents{"ARepeatedSequenceIsIgnored", {established(7), directFailure(2, 7)}, Duration(0), false, {}},
        ActiveEvents{"TheNextSequenceIsAccepted",
                     {established(7), directFailure(2, 8)},
                     Duration(0),
                     true,
                     {"P2P active action=failure reportedTry=2 sequence=8 accepted=true"}},
        ActiveEvents{"AnUnknownPeerIsIgnored",
                     {PeerEventJson{.state = 5, .tryCount = 2, .keyBase64 = kP2PKey}},
                     Duration(0),
                     false,
                     {}}),
    [](const testing::TestParamInfo<ActiveEvents>& info) { return std::string(info.param.name); });

TEST_F(P2PRuntimeTest, AHandshakeFromANewEndpointMovesTheDirectPeer) {
    adopted();
    PeerEventJson roamed = established();
    // Only the endpoint differs from the adopted peer; the key stays the same, and it is by the
    // key that the controller recognises the peer and takes over the new endpoint.
    roamed.endpoint = kRoamedEndpoint;
    send(roamed);
    ASSERT_TRUE(runtime->identitySnapshot());
    EXPECT_EQ(runtime->identitySnapshot()->p2pEndpoint(), kRoamedEndpoint);
    // The peer is known by its key wherever it is; a keyless event only by its endpoint.
    EXPECT_EQ(runtime->identitySnapshot()->classify(kRoamedEndpoint, std::nullopt), P2PPeerClass::p2p);
    // The move replaces the endpoint and does not add a second one, so the old address on its own
    // no longer identifies the direct peer.
    EXPECT_EQ(runtime->identitySnapshot()->classify(kPublicEndpoint, std::nullopt), P2PPeerClass::unknown);
    EXPECT_EQ(runtime->identitySnapshot()->classify("198.18.0.7:51820", std::nullopt), P2PPeerClass::cloud);
    EXPECT_EQ(runtime->identitySnapshot()->classify(std::nullopt, kCloudKey), P2PPeerClass::cloud);
}

TEST_F(P2PRuntimeTest, TheCloudPeersEventsReachTheLivenessWatchOutsideTheDirectPath) {
    // Searches the core's log, not the controller's, because the liveness watch writes there.
    auto coreLines = [this](const std::string& part) {
        return std::count_if(logs.begin(), logs.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    startAttached();
    runtime->start();
    // Still in time after start(), which only plans the round. The read begins with the flush and
    // is then held, which keeps the controller negotiating while the cloud events arrive.
    holdListenPort = true;
    clock.flush();
    ASSERT_EQ(runtime->state(), State::negotiating);
    // The real watch filters a first try and probes the target after a retried one.
    send(cloudEvent(5));
    send(cloudEvent(5, 2));
    ASSERT_TRUE(drain([&] { return coreLines("Cloud liveness state=healthy reason=probeSucceeded") == 1; }));
    EXPECT_EQ(coreLines(" reportedTry=1 sessionHash=none sequence=none decision=belowThreshold "), 1);
    EXPECT_EQ(coreLines(" reportedTry=2 sessionHash=none sequence=none decision=probing "), 1);
    EXPECT_EQ(coreLines("Cloud liveness event=probe attempt=1 result=true "), 1);
    send(cloudEvent(4));
    // Both failures were handed on, the first try included. The controller does not filter by try
    // here; the watch does, as its belowThreshold line shows.
    ASSERT_EQ(cloudFailures.size(), 2u);
    EXPECT_EQ(cloudFailures[1].endpoint, kCloudEndpoint);
    EXPECT_EQ(cloudFailures[1].reportedTry, 2);
    EXPECT_EQ(cloudHandshakes, 1);
    EXPECT_EQ(coreLines("Cloud liveness event=handshakeObserved state=healthy "), 1);

    Peers peer;
    peer.endPoint = kPublicEndpoint;
    peer.publicKey = kPeerKey;
    // The adoption comes in the middle of the held negotiation and still makes the direct path
    // active.
    runtime->adoptActivePeer(peer);
    EXPECT_TRUE(hasLine("P2P controller state=p2pActive action=adoptNativeRoute"));
    // A failure that had passed the watch's threshold on the relay, with a try of 3. On the direct
    // path the controller does not hand it on, so the count of failures stays at two.
    send(cloudEvent(6, 3));
    send(cloudEvent(8));
    EXPECT_EQ(cloudFailures.size(), 2u) << "the cloud peer idles while the direct path carries the routes";
    // Handshakes differ from failures: the controller records them in this state as well, and it
    // is the watch that leaves the second one out of its log.
    EXPECT_EQ(cloudHandshakes, 2);
    // The watch stands aside while the direct path is active.
    EXPECT_EQ(coreLines("Cloud liveness event=handshakeObserved "), 1);
    EXPECT_EQ(coreLines("Cloud liveness event=failure "), 2);
    EXPECT_EQ(realLiveness->state(), CloudPeerHealthState::healthy);
}

struct Malformed {
    const char* name;
    std::string text;  // the envelope's text
    // The error's type as the rejection line names it. Text that is not JSON and JSON with a field
    // of the wrong type give the same type; a state sent as text is not converted to a number.
    std::string errorType;
};

class MalformedEngineMessages : public P2PRuntimeTest, public testing::WithParamInterface<Malformed> {};

TEST_P(MalformedEngineMessages, AreRejectedAndChangeNothing) {
    adopted();
    // The adoption has already logged, so only the lines from here on are compared. The comparison
    // is exact: one rejection line and nothing else.
    const std::size_t lines = runtimeLogs.size();
    sendMalformed(GetParam().text);
    EXPECT_EQ(std::vector<std::string>(runtimeLogs.begin() + lines, runtimeLogs.end()),
              std::vector<std::string>{"P2P callback rejected errorType=" + GetParam().errorType});
    EXPECT_EQ(runtime->state(), State::p2pActive);
    EXPECT_EQ(active, std::vector<bool>{true});
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedEngineMessages,
    testing::Values(Malformed{"NotJson", "{state", "PeerMessageFormatError"},
                    Malformed{"StateAsText", R"({"state":"5","try":2})", "PeerMessageFormatError"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

// Where a fast resume is refused.
struct ResumeCase {
    const char* name;
    std::function<void(P2PRuntimeTest&)> arrange;
    // The line gives the four values the decision is logged with: enabled, cloudReady, state and
    // identity. Each refused row differs from the others in at least one of them.
    std::string rejected;  // the refusal's line; empty: resumed
};

class FastResume : public P2PRuntimeTest, public testing::WithParamInterface<ResumeCase> {};

// The accepted row is a direct path that was paused, which keeps its peer. On the relay, in a
// negotiation and after a stop there is no identity to return to, and the method answers false
// with a line.
TEST_P(FastResume, ReturnsToTheDirectPathOnlyFromARecoveryWithItsPeer) {
    const ResumeCase& c = GetParam();
    c.arrange(*this);
    const bool resumed = runtime->resumeActiveAfterNetworkValidation();
    EXPECT_EQ(resumed, c.rejected.empty());
    if (resumed) {
        EXPECT_EQ(runtime->state(), State::p2pActive);
        EXPECT_TRUE(matches("P2P controller state=p2pActive action=fastResume reason=physicalNetworkRecovered "
                            "generation=\\d+"));
        EXPECT_EQ(active.back(), true);
    } else {
        EXPECT_TRUE(hasLine(c.rejected)) << c.rejected;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FastResume,
    testing::Values(
        ResumeCase{"FromAPausedDirectPath",
                   [](P2PRuntimeTest& t) {
                       t.adopted();
                       // The pause leaves the direct path without forgetting the peer, which is
                       // what makes the fast resume possible.
                       t.runtime->pauseForConfigUpdate();
                   },
                   ""},
        ResumeCase{"OnTheRelay",
                   [](P2PRuntimeTest& t) {
                       // The round is only planned, as nothing flushes the clock, so the state is
                       // still relay. The next row is the same apart from the flush, which brings
                       // the controller into negotiating.
                       t.holdListenPort = true;
                       t.startAttached();
                       t.runtime->start();
                   },
                   "P2P controller action=fastResumeRejected reason=physicalNetworkRecovered enabled=true "
                   "cloudReady=true state=relay identity=false"},
        ResumeCase{"WhileNegotiating",
                   [](P2PRuntimeTest& t) {
                       t.holdListenPort = true;
                       t.startAttached();
                       t.runtime->start();
                       t.clock.flush();
                   },
                   "P2P controller action=fastResumeRejected reason=physicalNetworkRecovered enabled=true "
                   "cloudReady=true state=negotiating identity=false"},
        ResumeCase{"AfterTheSchedulingStopped",
                   [](P2PRuntimeTest& t) {
                       t.adopted();
                       t.runtime->pauseForConfigUpdate();
                       // The stop after the pause drops the kept peer and disables the controller,
                       // while cloudReady stays true. A late network recovery therefore cannot
                       // revive a path the user ended.
                       t.runtime->stopScheduling("userDisconnect");
                   },
                   "P2P controller action=fastResumeRejected reason=physicalNetworkRecovered enabled=false "
                   "cloudReady=true state=stopped identity=false"}),
    [](const testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

TEST_F(P2PRuntimeTest, ANewConnectionIdStopsSchedulingBeforeTheSessionIsReplaced) {
    startAttached();
    runtime->start();
    Connection other = roundConnection();
    // The spaces are there on purpose: the controller trims the id, as the comparison with conn-2
    // below shows.
    other.id = " conn-2 ";
    runtime->updateSession("fullAccess", util.currentConfig(), other);
    EXPECT_EQ(runtime->sessionId(), "conn-2");
    EXPECT_EQ(runtime->state(), State::stopped);
    EXPECT_TRUE(matches("P2P controller state=stopped reason=sessionReplaced generation=\\d+"));
    // Has neither an id nor a target. The session id then falls back to the target, which is
    // written as none.
    Connection none;
    runtime->updateSession("fullAccess", util.currentConfig(), none);
    EXPECT_EQ(runtime->sessionId(), "target:none");
    EXPECT_FALSE(runtime->hasScheduledRetry());
}

// An interruption in one of the controller's waits: nothing of the
// interrupted step may follow.
struct Interruption {
    const char* name;
    std::function<void(P2PRuntimeTest&)> interrupt;
};
struct WaitPoint {
    const char* name;
    std::function<void(P2PRuntimeTest&)> arrange;  // runs the controller into the wait
    std::function<void(P2PRuntimeTest&)> release;
};

// StoppedRecoveries takes the first two entries by position, 0 for the stop and 1 for the new
// session, so their order must be kept and further entries belong at the end.
const Interruption kInterruptions[] = {
    {"Stop", [](P2PRuntimeTest& t) { t.runtime->stopScheduling("userDisconnect"); }},
    {"NewSession",
     [](P2PRuntimeTest& t) {
         Connection other = t.roundConnection();
         other.id = "conn-2";
         t.runtime->updateSession("fullAccess", t.util.currentConfig(), other);
     }},
    {"CancelledRound", [](P2PRuntimeTest& t) { t.runtime->pauseForConfigUpdate(); }},
    {"CloudNotReady", [](P2PRuntimeTest& t) { t.runtime->setCloudDataPlaneReady(false); }},
};

// One wait lies before the round has sent any command, the other after its install, when the
// engine has reported a handshake and only the agent's ping is open. Together they cover a round
// with nothing written and one with something written.
const WaitPoint kWaits[] = {
    {"ListenPortRead",
     [](P2PRuntimeTest& t) {
         t.holdListenPort = true;
         t.startAttached();
         t.runtime->start();
         t.clock.flush();
         ASSERT_TRUE(runUntil([&] { return !t.heldPorts.empty(); }));
     },
     [](P2PRuntimeTest& t) { t.releasePorts(); }},
    {"Round",
     [](P2PRuntimeTest& t) {
         t.engine.scriptPeerEvents(kPublicEndpoint, {peerEvent(4)});
         t.agent.script("/request/ping", {P2PAgentStandin::Script::Kind::held, {}});
         t.startAttached();
         t.runtime->start();
         t.clock.flush();
         ASSERT_TRUE(runUntil([&] { return asked(t, "/request/ping"); }));
     },
     [](P2PRuntimeTest& t) { t.agent.releaseHeld(); }},
};

struct StopInWait {
    std::string name;
    WaitPoint wait;
    Interruption interruption;
};

// Combines each wait with each interruption: 2 waits and 4 interruptions make 8 rows, with names
// such as ListenPortRead_Stop. The underscore keeps the names valid for the test framework.
std::vector<StopInWait> stopsInWaits() {
    std::vector<StopInWait> rows;
    for (const WaitPoint& wait : kWaits) {
        for (const Interruption& interruption : kInterruptions) {
            rows.push_back({std::string(wait.name) + "_" + interruption.name, wait, interruption});
        }
    }
    return rows;
}

class StoppedWaits : public P2PRuntimeTest, public testing::WithParamInterface<StopInWait> {};

TEST_P(StoppedWaits, LeaveNoLateEffect) {
    const StopInWait& c = GetParam();
    c.wait.arrange(*this);
    // A failed assertion inside the arranging function returns only from that function. Without
    // this check the test would go on and interrupt a wait that was not reached.
    if (HasFatalFailure()) return;
    // Counted before the interruption, so the comparison at the end also covers a retry planned by
    // the interruption itself.
    const std::size_t schedules = linesWith(" action=schedule ").size();
    const std::size_t commandsBefore = commands.size();
    c.interruption.interrupt(*this);
    // The interruptions need not end in the same state, so the state is read here and must merely
    // stay the same once the held answer has come in.
    const State after = runtime->state();
    c.wait.release(*this);
    ASSERT_TRUE(drain([&] { return allAnswered() && threads.liveCount() == 0; }));
    // Moves past the round's deadline, so that a timer left over from the interrupted round would
    // fire and show up in the checks below.
    clock.advance(P2PRuntime::kRoundDeadline);
    ASSERT_TRUE(drain([&] { return allAnswered(); }));

    EXPECT_EQ(runtime->state(), after);
    EXPECT_EQ(linesWith(" action=schedule ").size(), schedules);
    EXPECT_FALSE(matches("P2P round=\\S+ action=(complete|failed) .*"));
    EXPECT_TRUE(linesWith("P2P controller action=recovery ").empty());
    EXPECT_EQ(std::count(active.begin(), active.end(), true), 0);
    EXPECT_EQ(roundFailures, 0);
    // Whatever the round sends after the interruption is stale and never reaches the core.
    for (std::size_t i = commandsBefore; i < commands.size(); ++i) ADD_FAILURE() << commands[i].commandId;
}

INSTANTIATE_TEST_SUITE_P(Table, StoppedWaits, testing::ValuesIn(stopsInWaits()),
                         [](const testing::TestParamInfo<StopInWait>& info) { return info.param.name; });

// A stop or a new session while a recovery waits for the log or for the core's answer.
struct RecoveryWait {
    const char* name;
    bool holdsFlush;  // else the core's answer is held
    std::function<void(P2PRuntimeTest&)> interrupt;
};

class StoppedRecoveries : public P2PRuntimeTest, public testing::WithParamInterface<RecoveryWait> {};

// With the flush held, the interruption comes before the restore is sent, so none may follow. With
// the answer held, the one command is already out, and its late answer must lead to no retry and
// no change of state.
TEST_P(StoppedRecoveries, SendOrFollowUpNothing) {
    const RecoveryWait& c = GetParam();
    base::Completer<P2PConfigCommandResult> heldAnswer;
    holdFlush = c.holdsFlush;
    answerCommand = [&heldAnswer](const P2PConfigCommand&, const auto&) { return heldAnswer.future(); };
    adopted();
    send(directFailure(2));
    // Reaching the held flush means the recovery is decided but not sent; a recorded command means
    // it is waiting for the core.
    ASSERT_TRUE(runUntil([&] { return c.holdsFlush ? !heldFlushes.empty() : !commands.empty(); }));
    c.interrupt(*this);
    for (auto& held : heldFlushes) held.complete();
    heldFlushes.clear();
    if (!heldAnswer.isCompleted()) {
        // This code normally makes the controller ask again after 5 s. The clock is then moved by
        // exactly that delay, so an answer that was still heeded would show as a second restore.
        heldAnswer.complete(P2PConfigCommandResult{.commandId = "late", .errorCode = "CONFIG_NOT_WRITTEN"});
    }
    clock.advance(P2PRuntime::kRetryDelays.front());
    ASSERT_TRUE(drain([&] { return allAnswered(); }));
    EXPECT_EQ(sent(P2PConfigOperation::restoreCloud), c.holdsFlush ? 0u : 1u);
    EXPECT_TRUE(linesWith("awaitOwnerRetry").empty());
    EXPECT_TRUE(linesWith(" action=schedule ").empty());
    // Holds for the new session too, because a changed connection id stops the scheduling before
    // the session is replaced.
    EXPECT_EQ(runtime->state(), State::stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoppedRecoveries,
    testing::Values(RecoveryWait{"StopDuringTheFlush", true, kInterruptions[0].interrupt},
                    RecoveryWait{"NewSessionDuringTheFlush", true, kInterruptions[1].interrupt},
                    RecoveryWait{"StopDuringTheRestore", false, kInterruptions[0].interrupt},
                    RecoveryWait{"NewSessionDuringTheRestore", false, kInterruptions[1].interrupt}),
    [](const testing::TestParamInfo<RecoveryWait>& info) { return std::string(info.param.name); });

// Telling the peer at disconnect.
TEST_F(P2PRuntimeTest, OverlappingDisconnectsOrAKillInBetweenNotifyThePeerAtMostOnce) {
    RemovalPortStandin removalPort(clock);
    removalPort.listen(QHostAddress(QString::fromStdString(target)));
    adopted();
    const base::Future<void> first = runtime->prepareDisconnect(true);
    // Begun while the first is still under way. Both futures must complete, but there is only one
    // notification: three arrivals and one completed line.
    const base::Future<void> second = runtime->prepareDisconnect(true);
    ASSERT_TRUE(drain([&] { return first.isCompleted() && second.isCompleted() && threads.liveCount() == 0; }));
    EXPECT_EQ(removalPort.arrivals().size(), 3u);
    EXPECT_EQ(linesWith("Peer removal completed ").size(), 1u);
    EXPECT_EQ(linesWith("P2P controller state=stopped reason=").size(), 3u);  // userDisconnect twice, stop once

    const base::Future<void> third = runtime->prepareDisconnect(true);
    // The kill comes before the third disconnect has sent anything. Its future still completes, so
    // a caller waiting on it is not left hanging, and the number of arrivals does not change.
    runtime->killIsolate();
    ASSERT_TRUE(drain([&] { return third.isCompleted(); }));
    EXPECT_EQ(removalPort.arrivals().size(), 3u);
    EXPECT_EQ(linesWith("Peer removal completed ").size(), 1u);
}

struct RemovalCase {
    const char* name;
    std::function<void(P2PRuntimeTest&)> arrange;
    bool notifyPeer;
    std::string line;  // how the one removal line begins; empty: none is logged
};

class PeerRemovals : public P2PRuntimeTest, public testing::WithParamInterface<RemovalCase> {};

// Whatever becomes of the notification, the disconnect's future completes without an error. The
// outcome appears only in the log, and at most one line is expected for it.
TEST_P(PeerRemovals, AreBestEffortAndLogged) {
    const RemovalCase& c = GetParam();
    c.arrange(*this);
    const base::Future<void> prepared = runtime->prepareDisconnect(c.notifyPeer);
    ASSERT_TRUE(drain([&] { return prepared.isCompleted() && threads.liveCount() == 0; }));
    EXPECT_NO_THROW(prepared.result());
    // The short prefix catches each outcome, whether completed, skipped, timed out or failed, so a
    // second line of another kind would be noticed.
    const std::vector<std::string> removal = linesWith("Peer removal");
    if (c.line.empty()) {
        EXPECT_TRUE(removal.empty());
    } else {
        ASSERT_EQ(removal.size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix. The rest of the line, such as the sender's error text, is left open.
        EXPECT_EQ(removal[0].rfind(c.line, 0), 0u) << removal[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PeerRemovals,
    testing::Values(
        RemovalCase{"NotAsked", [](P2PRuntimeTest& t) { t.adopted(); }, false, ""},
        RemovalCase{"NoTarget",
                    [](P2PRuntimeTest& t) {
                        t.adopted();
                        Connection none = t.roundConnection();
                        // The id stays the same, so this is still the current session and the
                        // update changes only its target. The same holds for the two rows below.
                        none.target.reset();
                        t.runtime->updateSession("fullAccess", t.util.currentConfig(), none);
                    },
                    true, "Peer removal skipped: target address is missing"},
        // A host name is no address the sender can use: it ends without a report.
        RemovalCase{"NoReport",
                    [](P2PRuntimeTest& t) {
                        t.adopted();
                        Connection named = t.roundConnection();
                        named.target = "peer.example";
                        t.runtime->updateSession("fullAccess", t.util.currentConfig(), named);
                    },
                    true, "Peer removal timed out after 1000ms"},
        RemovalCase{"SenderFailed",
                    [](P2PRuntimeTest& t) {
                        t.adopted();
                        Connection v6 = t.roundConnection();
                        // An IPv6 target makes the sender fail before its first attempt, hence
                        // attempts=0. Unlike the host name, it reports the failure, so the line is
                        // not the timeout's.
                        v6.target = "2001:db8::1";
                        t.runtime->updateSession("fullAccess", t.util.currentConfig(), v6);
                    },
                    true, "Peer removal failed: Peer removal sender failed attempts=0 error="}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
