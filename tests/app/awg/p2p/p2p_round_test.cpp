// Negotiation rounds against the tunnel runtime's real command executor,
// which writes to the tunnel-engine stand-in over loopback gRPC, with the real
// control worker talking to the gateway device's agent stand-in on a loopback
// address of its own. Time is the fake clock's: the handshake window and the
// deadline pass only when a case moves it. What a round did to the engine is
// read from the engine's peer table, not from the round's result.
#include "app/awg/p2p/p2p_round.h"

#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "tests/app/awg/p2p/p2p_path_harness.h"
#include "tests/support/fixed_p2p_collection.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace test {
namespace {

using standin::ScriptedAck;
using standin::ScriptedReply;
using KeyForm = ScriptedPeerEvent::KeyForm;
using AgentScript = P2PAgentStandin::Script;

// Fixture that stands between the round and the real command executor and records what passes:
// commands, answers, round log lines, channel changes and peer events. A test arranges the scripts
// and the option fields, then calls runRound or runRoundAdvancing, or builds the round itself to
// stop it in the middle of a wait. The fields makeRound reads, such as config, listenPort,
// snapshot, resolveIpv6 and collectionHangs, must be set before it. alterAnswer and the two throw
// switches are read later, when a callback runs.
class P2PRoundTest : public P2PPathHarness {
public:
    using VpnPluginHarness::clock;
    using VpnPluginHarness::plugin;

    // Brings everything to rest before the members are destroyed, because the round's callbacks
    // hold this fixture's address. The order matters: held acks and replies are released first,
    // since the waits for the answers and the worker threads could not end while something is
    // still held.
    ~P2PRoundTest() override {
        if (HasFailure()) {
            for (const auto& line : roundLogs) std::fprintf(stderr, "ROUND %s\n", line.c_str());
            for (const auto& line : logs) std::fprintf(stderr, "RUNTIME %s\n", line.c_str());
        }
        // A test that failed in the middle of a wait leaves an unfinished round behind. It is
        // cancelled first, and run() is then called again to get a future for its ending.
        if (round && !round->finished()) {
            round->cancel();
            const base::Future<P2PRoundResult> ending = round->run();
            drain([&] { return ending.isCompleted(); });
        }
        engine.releaseHeldAcks();
        agent.releaseHeld();
        // No command of the executor may outlive the engine it writes to.
        EXPECT_TRUE(drain([&] { return allAnswered(); }));
        EXPECT_TRUE(runUntil([&] { return threads.liveCount() == 0; }));
        plugin.forgetUnanswered();
    }

    // The agent in the same public network as this host: the LAN candidate comes first.
    void sameNat() { snapshot.publicIP = "198.51.100.20"; }
    // This host has a global IPv6 address: the IPv6 candidate comes second.
    void withIpv6() {
        resolveIpv6 = [](std::string) {
            return base::Future<std::optional<std::string>>::value(std::string("2001:db8::5"));
        };
    }
    // Changes one field of the agent's /get/network reply and keeps the others as they are, so
    // that the changed field alone decides how the round ends. The api name is taken out because
    // only the fields are handed back to the agent.
    void replyField(const std::string& key, base::Json value) {
        base::Json fields = agent.ackFor("/get/network");
        fields.erase("api");
        fields[key] = std::move(value);
        agent.setNetworkReply(fields);
    }

    // Builds a new round from the fixture's present fields and keeps it in round, replacing an
    // earlier one. runRound and runRoundAdvancing call this only when no round exists, so a test
    // may build one beforehand.
    std::shared_ptr<P2PRound> makeRound() {
        round = P2PRound::create(P2PRoundOptions{
            .sessionId = "conn-1",
            .generation = p2p.generation,
            .configVersion = util.configVersion(),
            .config = config,
            .connection = roundConnection(),
            .wireGuardPort = listenPort,
            .handleConfigCommand = [this](P2PConfigCommand command) { return send(std::move(command)); },
            .log =
                [this](const std::string& line) {
                    // The line is stored before the throw, so a test can still find the line on
                    // which the sink failed. The channel callback below keeps the same order.
                    roundLogs.push_back(line);
                    if (throwOnLog && line.rfind(throwOnLog, 0) == 0) throw std::runtime_error("log sink failed");
                },
            .controlChannelChanged =
                [this](bool open) {
                    channel.push_back(open);
                    if (throwOnChannelClose && !open) throw std::runtime_error("channel callback failed");
                },
            .capabilities = [] { return AwgPeerEventCapabilities::fromMap(base::Json{{"protocolVersion", 2}, {"features", standin::EngineProfile{}.features}}); },
            .resolveIpv6Source = resolveIpv6,
            .collector = std::make_shared<FixedP2PCollection>(snapshot, collectionHangs),
            .threads = &threads,
            .clock = &clock,
        });
        return round;
    }

    // Runs the round to its result. The handshake window passes when nothing
    // else can happen in it: no peer event is on its way.
    P2PRoundResult runRound() {
        if (!round) makeRound();
        const base::Future<P2PRoundResult> result = round->run();
        // Time moves only inside this predicate, which is evaluated again until the round has its
        // result. That is how a round with three silent candidates ends: the window is passed anew
        // for each of them, while the time limits of the requests in between stay untouched.
        EXPECT_TRUE(runUntil([&] {
            if (!result.isCompleted() && quietWindow()) clock.advance(P2PRound::kHandshakeWindow);
            return result.isCompleted();
        }));
        // Tests compare this count with the size of commands later on, to show that no command
        // follows the result.
        commandsAtResult = commands.size();
        return result.result();
    }
    // Runs the round while time passes, for cases that wait for a time-out.
    P2PRoundResult runRoundAdvancing() {
        // runRound could not end a round that waits for a proper ack or a missing readback,
        // because it moves the clock only inside a handshake window. settle lets time pass in the
        // other waits too.
        if (!round) makeRound();
        const P2PRoundResult result = settle(round->run());
        commandsAtResult = commands.size();
        return result;
    }
    // The round waits in the current candidate's handshake window, no peer
    // event is on its way and none was latched: only the window's end can
    // move it on (moving time while it moves on would run the next request's
    // limit out too).
    bool quietWindow() const {
        // Comparing the events seen here with the events the engine has sent keeps the clock still
        // while one is on its way; otherwise the window could end just before its evidence
        // arrives. A round must exist, since it is dereferenced without a check.
        if (round->stage() != "handshake" || peerEventsSeen != engine.peerEventsSent()) return false;
        // The search runs from the newest line backwards, so the range from rbegin to this
        // iterator holds the lines logged since the latest candidate began. Without that bound,
        // the window or evidence line of an earlier candidate would count for the present one. The
        // equals sign in the prefix keeps the "P2P candidate inputs" line from matching. If no
        // candidate line exists, the range is the whole log.
        const auto candidate = std::find_if(roundLogs.rbegin(), roundLogs.rend(), [](const std::string& line) {
            return line.rfind("P2P candidate=", 0) == 0;
        });
        auto since = [&](const char* lead) {
            return std::any_of(roundLogs.rbegin(), candidate,
                               [lead](const std::string& line) { return line.rfind(lead, 0) == 0; });
        };
        return since("P2P handshake window started") && !since("P2P evidence source=");
    }

    // Lets what a round left behind (a held ack, an abandoned command and the
    // rollback it sent) run out, and answers whether the engine ends on the
    // cloud-only routing.
    bool settlesOnCloudOnly() {
        engine.releaseHeldAcks();
        agent.releaseHeld();
        // Both conditions are needed: the routing may already read as cloud-only while an
        // abandoned command is still unanswered and could yet change it.
        return drain([&] { return allAnswered() && routing() == cloudOnly(); });
    }
    // Looks at the executor's own answers, not at the altered ones the round may have received. It
    // holds at once when no command was sent.
    bool allAnswered() const {
        return std::all_of(answers.begin(), answers.end(), [](const auto& answer) { return answer.isCompleted(); });
    }

    std::vector<std::string> operations() const {
        std::vector<std::string> sent;
        for (const P2PConfigCommand& command : commands) sent.emplace_back(p2pConfigOperationName(command.operation));
        return sent;
    }
    bool roundLogged(const std::string& part) const {
        return std::any_of(roundLogs.begin(), roundLogs.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    std::vector<std::string> outcomeLines() const {
        std::vector<std::string> lines;
        std::copy_if(roundLogs.begin(), roundLogs.end(), std::back_inserter(lines),
                     [](const std::string& line) { return line.rfind("P2P outcome ", 0) == 0; });
        return lines;
    }
    // Builds the whole expected line. The control endpoint and the candidate appear in the log as
    // hashes, so the same hash function is used here. The version is the one reached at the end of
    // the round, for instance 2 after one install and one promotion.
    std::string outcomeLine(const std::string& fields, int version, const std::string& candidate) const {
        return "P2P outcome " + fields + " controlEndpointHash=" + p2pDiagnosticHash(target + ":58080") +
               " configVersion=" + std::to_string(version) + " candidateHash=" + p2pDiagnosticHash(candidate);
    }

    NetConfig config = cloudConfig("10.8.0.0/24");
    int listenPort = kListenPort;
    bool collectionHangs = false;
    // Stays empty unless a test asks for an IPv6 source. With an empty function the round logs
    // localIpv6=false and offers no IPv6 candidate.
    std::function<base::Future<std::optional<std::string>>(std::string)> resolveIpv6;
    // Changes the executor's answer before the round sees it.
    std::function<P2PConfigCommandResult(P2PConfigCommandResult)> alterAnswer;
    // A line prefix: the log sink throws on lines that start with it. Null switches this off.
    const char* throwOnLog = nullptr;
    bool throwOnChannelClose = false;

    std::shared_ptr<P2PRound> round;
    std::vector<P2PConfigCommand> commands;
    std::vector<base::Future<P2PConfigCommandResult>> answers;  // the executor's, as it gave them
    std::size_t commandsAtResult = 0;
    std::vector<std::string> roundLogs;
    std::vector<bool> channel;
    // Counts decoded peer callbacks even when there is no round to receive them, since quietWindow
    // compares this with the number the engine has sent.
    std::size_t peerEventsSeen = 0;
    AwgPeerMessageDecoder decoder;
    // Declared after the members its callback uses, so it is destroyed before them and no message
    // can reach a decoder or round that is already gone.
    base::StreamSubscription peerEvents = server.messages().listen([this](const ChatMessage& message) {
        if (!decoder.isPeerCallback(message)) return;
        ++peerEventsSeen;
        // round is null before makeRound and again after a test has dropped its reference.
        if (round) round->onPeerEvent(decoder.parsePeerCallback(message));
    });

private:
    // The round's way to the executor. The command is noted before the executor runs, so its
    // presence in commands does not yet mean that the engine has received a write.
    base::Future<P2PConfigCommandResult> send(P2PConfigCommand command) {
        commands.push_back(command);
        base::Future<P2PConfigCommandResult> answer = p2p.callbacks.handleConfigCommand(std::move(command));
        answers.push_back(answer);
        // The raw answer goes into answers before this point, so allAnswered follows the executor
        // whatever the round is told.
        if (!alterAnswer) return answer;
        // The future and the function are passed as parameters because a coroutine keeps its
        // parameters in its own frame, whereas captures would die with this temporary lambda at
        // the first suspension. std::exchange empties alterAnswer, so just one answer is altered
        // and the rollback that follows gets the executor's true answer.
        return [](base::Future<P2PConfigCommandResult> pending,
                  std::function<P2PConfigCommandResult(P2PConfigCommandResult)> alter)
                   -> base::Future<P2PConfigCommandResult> { co_return alter(co_await pending); }(answer,
                                                                                                   std::exchange(
                                                                                                       alterAnswer,
                                                                                                       nullptr));
    }
};

// Follows the plain successful path from connecting to promotion and pins down what the agent, the
// executor and the log each received. The tables below vary single steps of this path.
TEST_F(P2PRoundTest, ASuccessfulRoundSwitchesTheEngineToTheDirectPeer) {
    start();
    engine.scriptPeerEvents(kPublicEndpoint, {peerEvent(4)});
    const P2PRoundResult result = runRound();

    // Compares the whole result, so a field that changes unnoticed fails the test. lastSequence is
    // 1 because the engine sent a single event.
    EXPECT_EQ(result, (P2PRoundResult{.success = true,
                                      .needsRecovery = false,
                                      .serverWireGuardPublicKey = kPeerKey,
                                      .endpoint = kPublicEndpoint,
                                      .engineSessionId = engine.sessionId(),
                                      .lastSequence = 1,
                                      .serverPublicIP = "198.51.100.20",
                                      .reason = "active"}));
    EXPECT_EQ(routing(), switched(kPublicEndpoint));
    EXPECT_EQ(apis(), (std::vector<std::string>{"/start/mapping", "/get/network", "/request/network", "/request/ping",
                                                "/network/status"}));
    // Comparing the text and not the parsed object also pins the order of the fields and the fact
    // that ports travel as strings.
    EXPECT_EQ(agent.requests()[1].dump(),
              R"({"api":"/get/network","publicIP":"203.0.113.5","publicPort":"40001","wanIP":"192.168.1.5",)"
              R"("wireGuardPort":"51852","wireGuardPublicKey":"key","cloudChannelIP":"10.8.0.2"})");
    // For a public candidate the peer is given this host's public address and port, with local
    // false. For a LAN candidate it is given the WAN address and the WireGuard port, with local
    // true.
    EXPECT_EQ(agent.requests()[2].dump(), R"({"api":"/request/network","ip":"203.0.113.5","port":"40001","local":false})");
    EXPECT_EQ(agent.requests()[3].dump(), R"({"api":"/request/ping","status":true})");
    EXPECT_EQ(statuses(), std::vector<std::string>{"ok"});

    ASSERT_EQ(operations(), (std::vector<std::string>{"installCandidate", "promoteRoutes"}));
    // The id begins with the session id passed in by makeRound and ends with a number that rises
    // by one per command, so an answer can be matched to the command it belongs to.
    EXPECT_EQ(commands[0].commandId, "conn-1:1:1");
    EXPECT_EQ(commands[1].commandId, "conn-1:1:2");
    // A command carries the version it builds on. The install starts from 0 and raises it to 1,
    // which the promotion then has to name.
    EXPECT_EQ(commands[0].configVersion, 0);
    EXPECT_EQ(commands[1].configVersion, 1);
    EXPECT_EQ(commands[1].serverKey, kPeerKey);
    EXPECT_EQ(commands[1].candidateEndpoint, kPublicEndpoint);
    EXPECT_EQ(commands[1].target, target);
    // Tells the executor that the evidence came from the engine. At the install there is no
    // evidence yet, so the flag is still false there.
    EXPECT_TRUE(commands[1].localSuccess);
    EXPECT_FALSE(commands[0].localSuccess);
    EXPECT_FALSE(commands[1].dataPlaneValidation);
    EXPECT_TRUE(commands[1].supportsAtomicRouteSwitch);

    // The version is 2 because the install took it from 0 to 1 and the promotion from 1 to 2.
    // Comparing the whole list also proves that the outcome was logged once.
    EXPECT_EQ(outcomeLines(),
              std::vector<std::string>{outcomeLine("success=true stage=promoteRoutes reason=active needsRecovery=false",
                                                   2, kPublicEndpoint)});
    EXPECT_TRUE(roundLogged("P2P candidate inputs localIpv6=false requestIpv6Included=false remoteIpv6Field=valid "
                            "wgPortValid=true candidateKinds=publicIpv4"));
    EXPECT_TRUE(roundLogged("P2P evidence source=localSuccess locked=true candidateHash=" +
                            p2pDiagnosticHash(kPublicEndpoint)));
    // One opening and one closing report, in that order: the control channel does not stay open
    // after the round.
    EXPECT_EQ(channel, (std::vector<bool>{true, false}));
    EXPECT_TRUE(round->finished());
    // Every later run answers the same result.
    EXPECT_EQ(round->run().result(), result);
}

// Evidence that lets a candidate's routes be promoted.
struct Promotion {
    const char* name;
    std::function<void(P2PRoundTest&)> arrange;
    std::string endpoint;  // where the routes end up
    // False in the one case where the peer's ping status supports the promotion without any event
    // from the engine.
    bool localSuccess;     // what the promotion says of the evidence
    // What the peer is told about each candidate in turn: nextTry when another candidate follows,
    // ok after evidence, failed after the last one.
    std::vector<std::string> statuses;
    std::vector<std::string> logged;
};

class PromotingEvidence : public P2PRoundTest, public testing::WithParamInterface<Promotion> {};

// The routing is read from the engine and not taken from the result, so a round that reports
// success without moving the routes fails here. The promotion must also be the last command, which
// rules out a rollback after it.
TEST_P(PromotingEvidence, MovesTheRoutesToTheCandidate) {
    const Promotion& c = GetParam();
    start();
    c.arrange(*this);
    const P2PRoundResult result = runRound();
    EXPECT_TRUE(result.success) << result.reason;
    EXPECT_EQ(result.endpoint, c.endpoint);
    EXPECT_EQ(routing(), switched(c.endpoint));
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().operation, P2PConfigOperation::promoteRoutes);
    EXPECT_EQ(commands.back().candidateEndpoint, c.endpoint);
    EXPECT_EQ(commands.back().localSuccess, c.localSuccess);
    EXPECT_EQ(statuses(), c.statuses);
    for (const std::string& line : c.logged) EXPECT_TRUE(roundLogged(line)) << line;
    EXPECT_EQ(outcomeLines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PromotingEvidence,
    testing::Values(
        Promotion{"EstablishedWithABase64Key",
                  [](P2PRoundTest& t) {
                      // The event has to match the peer although its key is written in base64.
                      // State 8 is logged as source Established, while state 4 is logged as
                      // localSuccess.
                      ScriptedPeerEvent established = peerEvent(8);
                      established.keyForm = KeyForm::base64;
                      t.engine.scriptPeerEvents(kPublicEndpoint, {established});
                  },
                  kPublicEndpoint, true, {"ok"}, {"P2P evidence source=Established locked=true"}},
        // Buffered while the install is in flight, latched when it succeeds: no window to wait in.
        Promotion{"LocalSuccessBeforeTheInstallIsAcknowledged",
                  [](P2PRoundTest& t) { t.engine.scriptPeerEvents(kPublicEndpoint, {peerEvent(4, When::beforeAck)}); },
                  kPublicEndpoint, true, {"ok"},
                  {"P2P evidence buffered stage=installCandidate candidateHash=" + p2pDiagnosticHash(kPublicEndpoint),
                   "P2P handshake window started boundary=networkAck timeoutMs=10000 alreadyEstablished=true"}},
        Promotion{"HandshakeInitThenEstablished",
                  [](P2PRoundTest& t) { t.engine.scriptPeerEvents(kPublicEndpoint, {peerEvent(3), peerEvent(8)}); },
                  kPublicEndpoint, true, {"ok"}, {"P2P handshake init observed candidateHash="}},
        // The engine reached the peer elsewhere: the routes follow it there.
        Promotion{"RoamedEndpoint",
                  [](P2PRoundTest& t) {
                      // The peer's key still ties this event to the peer although its endpoint is
                      // not the candidate's. The promotion and the result must then both name the
                      // roamed endpoint, not the one that was installed.
                      ScriptedPeerEvent roamed = peerEvent(4);
                      roamed.endpoint = kRoamedEndpoint;
                      roamed.roamed = true;
                      t.engine.scriptPeerEvents(kPublicEndpoint, {roamed});
                  },
                  kRoamedEndpoint, true, {"ok"}, {"endpointHash=" + p2pDiagnosticHash(kRoamedEndpoint)}},
        Promotion{"KeylessEventFromTheCandidateEndpoint",
                  [](P2PRoundTest& t) {
                      // With no key in the event, the candidate's endpoint is what remains to
                      // identify the peer.
                      ScriptedPeerEvent keyless = peerEvent(4);
                      keyless.keyForm = KeyForm::none;
                      t.engine.scriptPeerEvents(kPublicEndpoint, {keyless});
                  },
                  kPublicEndpoint, true, {"ok"}, {"P2P evidence source=localSuccess locked=true"}},
        // The peer saw the handshake though the engine reported nothing.
        Promotion{"PeerStatusWithoutEngineEvidence", [](P2PRoundTest& t) { t.agent.setPeerStatus(true); },
                  kPublicEndpoint, false, {"ok"},
                  {"P2P evidence decision=true boundary=pingAck candidateHash=" + p2pDiagnosticHash(kPublicEndpoint) +
                       " localSuccess=false peerStatusPresent=true",
                   "P2P evidence source=peerStatus locked=true"}},
        // The second candidate's first event still comes from the first's endpoint.
        Promotion{"SecondCandidateAfterAnEpochMismatch",
                  [](P2PRoundTest& t) {
                      // The shared public address puts the LAN candidate first. No events are
                      // scripted for it, so its window runs out and the peer is told nextTry. The
                      // public candidate then gets two events: the first names the LAN endpoint
                      // and is ignored, the second names the right one and counts. An ignored
                      // event must therefore not end the candidate.
                      t.sameNat();
                      ScriptedPeerEvent fromFirst = peerEvent(4);
                      fromFirst.endpoint = kLanEndpoint;
                      t.engine.scriptPeerEvents(kPublicEndpoint, {fromFirst, peerEvent(4)});
                  },
                  kPublicEndpoint, true, {"nextTry", "ok"},
                  {"P2P handshake event=ignored reason=candidateEpochMismatch candidateHash=" +
                   p2pDiagnosticHash(kPublicEndpoint)}}),
    [](const testing::TestParamInfo<Promotion>& info) { return std::string(info.param.name); });

// Engine events that must never count as evidence.
struct HostileEvents {
    const char* name;
    std::function<void(P2PRoundTest&)> arrange;
    std::string ignored;  // the reason of the "ignored" line; empty: none is asked for
    std::vector<std::string> statuses;
};

class NeverEvidence : public P2PRoundTest, public testing::WithParamInterface<HostileEvents> {};

// Each case has to end just as if the engine had stayed silent. The search for an evidence line
// covers the whole log, so evidence that was accepted but led to no promotion would fail too.
// needsRecovery is false because the rollback was confirmed.
TEST_P(NeverEvidence, EndsInTheHandshakeTimeoutOnTheCloudRouting) {
    const HostileEvents& c = GetParam();
    start();
    c.arrange(*this);
    const P2PRoundResult result = runRound();
    EXPECT_EQ(result.reason, "handshakeTimeout");
    EXPECT_FALSE(result.needsRecovery);
    EXPECT_FALSE(roundLogged("P2P evidence source="));
    EXPECT_EQ(statuses(), c.statuses);
    if (!c.ignored.empty()) {
        // The trailing space makes the reason match as a whole word and not as the beginning of a
        // longer one.
        EXPECT_TRUE(roundLogged("P2P handshake event=ignored reason=" + c.ignored + " ")) << c.ignored;
    }
    EXPECT_EQ(routing(), cloudOnly());
    EXPECT_EQ(commands.back().operation, P2PConfigOperation::rollbackCloud);
    // Each candidate: one install and one removal.
    EXPECT_EQ(outcomeLines(), std::vector<std::string>{outcomeLine(
                                  "success=false stage=/network/status reason=handshakeTimeout needsRecovery=false",
                                  2 * static_cast<int>(statuses().size()), kPublicEndpoint)});
}

// Takes the event by value and returns the changed copy, so an altered event can be written
// directly inside an initializer list.
ScriptedPeerEvent with(ScriptedPeerEvent e, std::function<void(ScriptedPeerEvent&)> change) {
    change(e);
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NeverEvidence,
    testing::Values(
        HostileEvents{"NoEvents", [](P2PRoundTest&) {}, "", {"failed"}},
        HostileEvents{"FailureStates",
                      [](P2PRoundTest& t) { t.engine.scriptPeerEvents(kPublicEndpoint, {peerEvent(5), peerEvent(6)}); }, "",
                      {"failed"}},
        HostileEvents{"NoState",
                      [](P2PRoundTest& t) {
                          // An event without any state must not be read as one of the states that
                          // count.
                          t.engine.scriptPeerEvents(kPublicEndpoint,
                                                    {with(peerEvent(0), [](auto& e) { e.state.reset(); })});
                      },
                      "", {"failed"}},
        HostileEvents{"ForeignPeer",
                      [](P2PRoundTest& t) {
                          // 64 hex digits have the length of a 32-byte key, so the event is
                          // refused for belonging to another peer and not for a malformed key.
                          t.engine.scriptPeerEvents(kPublicEndpoint, {with(peerEvent(4), [](auto& e) {
                                                        e.publicKeyHex = std::string(64, 'a');
                                                    })});
                      },
                      "unrelatedPeer", {"failed"}},
        HostileEvents{"AnotherEngineSession",
                      [](P2PRoundTest& t) {
                          // The second event would be evidence but for its session id. The first
                          // one comes from the engine's own session, so the mismatch appears after
                          // a valid event.
                          t.engine.scriptPeerEvents(
                              kPublicEndpoint, {peerEvent(3), with(peerEvent(4), [](auto& e) { e.sessionId = "engine-other"; })});
                      },
                      "sessionMismatch", {"failed"}},
        HostileEvents{"RepeatedSequence",
                      [](P2PRoundTest& t) {
                          // An equal number is already stale: after sequence 7 has been seen, the
                          // next event needs at least 8. Otherwise a repeated event could count as
                          // new evidence.
                          t.engine.scriptPeerEvents(kPublicEndpoint,
                                                    {with(peerEvent(3), [](auto& e) { e.sequence = 7; }),
                                                     with(peerEvent(4), [](auto& e) { e.sequence = 7; })});
                      },
                      "staleSequence", {"failed"}},
        HostileEvents{"OlderSequence",
                      [](P2PRoundTest& t) {
                          // Here the number falls from 7 to 6, so even an Established state
                          // arriving late is refused.
                          t.engine.scriptPeerEvents(kPublicEndpoint,
                                                    {with(peerEvent(3), [](auto& e) { e.sequence = 7; }),
                                                     with(peerEvent(8), [](auto& e) { e.sequence = 6; })});
                      },
                      "staleSequence", {"failed"}},
        HostileEvents{"OlderHandshakeGeneration",
                      [](P2PRoundTest& t) {
                          // The handshake generation falls from 5 to 4, so the second event
                          // belongs to an earlier handshake and says nothing about the present
                          // one.
                          t.engine.scriptPeerEvents(kPublicEndpoint,
                                                    {with(peerEvent(3), [](auto& e) { e.handshakeGeneration = 5; }),
                                                     with(peerEvent(4), [](auto& e) { e.handshakeGeneration = 4; })});
                      },
                      "staleHandshakeGeneration", {"failed"}},
        // The second candidate's epoch is confirmed; a handshake of another
        // generation from the first candidate's endpoint is not fresh.
        HostileEvents{"RetiredEndpoint",
                      [](P2PRoundTest& t) {
                          t.sameNat();
                          // The first event, from the public endpoint, confirms the new
                          // candidate's epoch. That is why the later event from the LAN endpoint
                          // is reported as retiredEndpoint and not as candidateEpochMismatch, the
                          // reason given when the first event of a candidate comes from the old
                          // endpoint.
                          t.engine.scriptPeerEvents(kPublicEndpoint, {peerEvent(3), with(peerEvent(4), [](auto& e) {
                                                                          e.endpoint = kLanEndpoint;
                                                                          e.handshakeGeneration = 2;
                                                                      })});
                      },
                      "retiredEndpoint", {"nextTry", "failed"}}),
    [](const testing::TestParamInfo<HostileEvents>& info) { return std::string(info.param.name); });

// Fixes the order of the candidates, LAN, IPv6, then public IPv4, and shows that each one is
// removed before the next is installed, so two candidates are never in the engine together.
TEST_F(P2PRoundTest, ThreeCandidatesThatAllTimeOutEndOnTheCloudRouting) {
    sameNat();
    withIpv6();
    start();
    const P2PRoundResult result = runRound();
    EXPECT_EQ(result.reason, "handshakeTimeout");
    EXPECT_FALSE(result.needsRecovery);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"nextTry", "nextTry", "failed"}));
    EXPECT_EQ(operations(), (std::vector<std::string>{"installCandidate", "rollbackCloud", "installCandidate",
                                                      "rollbackCloud", "installCandidate", "rollbackCloud"}));
    // Installs and rollbacks alternate, so the installs are at the even positions 0, 2 and 4.
    EXPECT_EQ(commands[0].candidateEndpoint, kLanEndpoint);
    EXPECT_EQ(commands[2].candidateEndpoint, kIpv6Endpoint);
    EXPECT_EQ(commands[4].candidateEndpoint, kPublicEndpoint);
    EXPECT_EQ(agent.requests()[1]["ipv6"], "2001:db8::5");
    // Request 1 was /get/network, so request 2 is the first /request/network, the one for the LAN
    // candidate.
    EXPECT_EQ(agent.requests()[2].dump(), R"({"api":"/request/network","ip":"192.168.1.5","port":"51852","local":true})");
    EXPECT_TRUE(roundLogged("P2P IPv6 source stage=deviceTarget advertised=2001:db8::5 selected=2001:db8::5 "
                            "changed=false listenPort=51852"));
    EXPECT_TRUE(roundLogged("candidateKinds=lan,ipv6,publicIpv4"));
    EXPECT_EQ(routing(), cloudOnly());
    EXPECT_EQ(outcomeLines().size(), 1u);
}

// A stop at one of the round's waits.
struct StopAt {
    const char* name;
    std::function<void(P2PRoundTest&)> arrange;
    std::function<bool(P2PRoundTest&)> waiting;  // the round is in the wait
    std::function<void(P2PRoundTest&)> stop;
    std::string reason;
    // False in the one case that stops before the control channel is up; the callback then
    // receives a single false.
    bool channelOpened;
    // Zero where the stop comes before an install was sent, and one afterwards. It is also one
    // when the stop hits the rollback of a timed-out candidate, since that rollback is not sent a
    // second time.
    std::size_t rollbacks;  // rollback commands sent
};

class StoppedRounds : public P2PRoundTest, public testing::WithParamInterface<StopAt> {};

// Brings the round into the wait the case names, stops it there and checks three things: the
// reason, the tidy end of the channel and the log, and the engine's routing once everything left
// behind has run out.
TEST_P(StoppedRounds, EndWithTheStopsReasonAndLeaveTheCloudRouting) {
    const StopAt& c = GetParam();
    start();
    c.arrange(*this);
    makeRound();
    const base::Future<P2PRoundResult> running = round->run();
    // Also returns when the round ends too early, so the next assertion can show its reason where
    // the wait would otherwise merely run out.
    ASSERT_TRUE(runUntil([&] { return c.waiting(*this) || running.isCompleted(); }));
    ASSERT_FALSE(running.isCompleted()) << running.result().reason;
    c.stop(*this);
    ASSERT_TRUE(drain([&] { return running.isCompleted(); }));
    commandsAtResult = commands.size();
    const P2PRoundResult result = running.result();

    EXPECT_EQ(result.reason, c.reason);
    EXPECT_FALSE(result.success);
    const std::vector<std::string> sent = operations();
    EXPECT_EQ(static_cast<std::size_t>(std::count(sent.begin(), sent.end(), "rollbackCloud")), c.rollbacks);
    // The closing is reported even if the channel never opened, which gives a lone false.
    EXPECT_EQ(channel, (c.channelOpened ? std::vector<bool>{true, false} : std::vector<bool>{false}));
    EXPECT_FALSE(roundLogged("P2P transport close interrupted"));
    EXPECT_TRUE(round->finished());
    EXPECT_EQ(outcomeLines().size(), 1u);
    // A rollback whose wait the stop ended is not confirmed.
    EXPECT_EQ(result.needsRecovery, c.rollbacks > 0);
    // Even after a command the stop abandoned (which raised the configuration
    // version the rollback does not know of), the rollback brings the engine back.
    EXPECT_TRUE(settlesOnCloudOnly());
    EXPECT_EQ(logIndex("P2P v2 config decision=versionConflict"), -1);
    // Checked after settlesOnCloudOnly has let the late answers in, so an answer that arrives
    // after the result must not trigger another command.
    EXPECT_EQ(commands.size(), commandsAtResult) << "no command after the result";
    EXPECT_TRUE(runUntil([&] { return threads.liveCount() == 0; }));
}

void cancel(P2PRoundTest& t) { t.round->cancel(); }
// The agent receives the request but keeps its reply back until releaseHeld, which leaves the
// round waiting in that exchange.
void hold(P2PRoundTest& t, const std::string& api) { t.agent.script(api, {AgentScript::Kind::held, {}}); }
bool asked(P2PRoundTest& t, const std::string& api) {
    // apis() lists requests the agent has received, so this turns true only after the request has
    // arrived there.
    const std::vector<std::string> sent = t.apis();
    return std::find(sent.begin(), sent.end(), api) != sent.end();
}
std::function<bool(P2PRoundTest&)> askedFor(std::string api) {
    return [api](P2PRoundTest& t) { return asked(t, api); };
}
// The command was sent and the engine has received its `writes`-th write.
std::function<bool(P2PRoundTest&)> commandSent(P2PConfigOperation operation, std::size_t writes) {
    // Both conditions are needed. send notes the command before the executor writes, so without
    // the write count a stop could come before the engine is holding the ack. An install is the
    // first write; the promotion or rollback after it is the second.
    return [operation, writes](P2PRoundTest& t) {
        return !t.commands.empty() && t.commands.back().operation == operation &&
               t.engine.configurationRequestCount() >= writes;
    };
}
// Gives the public candidate an event that counts, which lets the round go on to the ping without
// any movement of the clock.
void evidence(P2PRoundTest& t) { t.engine.scriptPeerEvents(kPublicEndpoint, {peerEvent(4)}); }

INSTANTIATE_TEST_SUITE_P(
    Table, StoppedRounds,
    testing::Values(
        StopAt{"TransportStart", [](P2PRoundTest& t) { t.agent.refuse(); t.agent.listenStalled(QHostAddress(QString::fromStdString(t.target)), 58080); },
               [](P2PRoundTest& t) { return t.threads.liveCount() > 0 && t.round->stage() == "connect"; }, cancel,
               "cancelled", false, 0},
        StopAt{"StartMapping", [](P2PRoundTest& t) { hold(t, "/start/mapping"); }, askedFor("/start/mapping"), cancel,
               "cancelled", true, 0},
        StopAt{"Collect", [](P2PRoundTest& t) { t.collectionHangs = true; },
               [](P2PRoundTest& t) { return t.round->stage() == "collect"; }, cancel, "cancelled", true, 0},
        StopAt{"GetNetwork", [](P2PRoundTest& t) { hold(t, "/get/network"); }, askedFor("/get/network"), cancel,
               "cancelled", true, 0},
        StopAt{"Install", [](P2PRoundTest& t) { t.engine.scriptReplies({{ScriptedAck::Kind::hold}}); },
               commandSent(P2PConfigOperation::installCandidate, 1), cancel, "cancelled", true, 1},
        StopAt{"RequestNetwork", [](P2PRoundTest& t) { hold(t, "/request/network"); }, askedFor("/request/network"),
               cancel, "cancelled", true, 1},
        StopAt{"HandshakeWindow", [](P2PRoundTest&) {},
               [](P2PRoundTest& t) { return t.round->stage() == "handshake"; }, cancel, "cancelled", true, 1},
        StopAt{"RequestPing", [](P2PRoundTest& t) { evidence(t); hold(t, "/request/ping"); }, askedFor("/request/ping"),
               cancel, "cancelled", true, 1},
        StopAt{"NetworkStatus", [](P2PRoundTest& t) { evidence(t); hold(t, "/network/status"); },
               askedFor("/network/status"), cancel, "cancelled", true, 1},
        StopAt{"Promotion",
               [](P2PRoundTest& t) {
                   // The event takes the round through the handshake, the ping and the final
                   // status. Of the two writes, the install's is acknowledged as usual and the
                   // promotion's is held.
                   evidence(t);
                   t.engine.scriptReplies({{}, {ScriptedAck::Kind::hold}});
               },
               commandSent(P2PConfigOperation::promoteRoutes, 2), cancel, "cancelled", true, 1},
        // The removal of a timed-out candidate is held: the stop still wins, and no second rollback is sent.
        StopAt{"Rollback", [](P2PRoundTest& t) { t.engine.scriptReplies({{}, {ScriptedAck::Kind::hold}}); },
               [](P2PRoundTest& t) {
                   // This case has no evidence, so the wait itself has to pass the window. Only
                   // then does the round send the rollback whose ack is held.
                   if (t.quietWindow()) t.clock.advance(P2PRound::kHandshakeWindow);
                   return commandSent(P2PConfigOperation::rollbackCloud, 2)(t);
               },
               cancel, "cancelled", true, 1},
        StopAt{"Deadline",
               [](P2PRoundTest& t) {
                   // Nothing completes this future, so the round stays in the collect stage until
                   // the deadline ends it.
                   t.resolveIpv6 = [](std::string) { return base::Completer<std::optional<std::string>>().future(); };
               },
               [](P2PRoundTest& t) { return asked(t, "/start/mapping") && t.round->stage() == "collect"; },
               [](P2PRoundTest& t) { t.clock.advance(P2PRound::kDeadline); }, "deadline", true, 0},
        StopAt{"TransportTermination", [](P2PRoundTest& t) { hold(t, "/request/ping"); evidence(t); },
               askedFor("/request/ping"), [](P2PRoundTest& t) { t.agent.dropConnections(); }, "transport_terminated",
               true, 1}),
    [](const testing::TestParamInfo<StopAt>& info) { return std::string(info.param.name); });

// Once the engine has received the promotion, losing the control channel no longer decides the
// round. The same loss during the ping, in the table above, ends it with transport_terminated and
// a rollback.
TEST_F(P2PRoundTest, ATransportTerminationDuringThePromotionIsOnlyLogged) {
    start();
    evidence(*this);
    // The first write, the install, is acknowledged, and the second, the promotion, is held, so
    // the connection can be dropped between the two.
    engine.scriptReplies({{}, {ScriptedAck::Kind::hold}});
    makeRound();
    const base::Future<P2PRoundResult> running = round->run();
    ASSERT_TRUE(runUntil([&] { return commandSent(P2PConfigOperation::promoteRoutes, 2)(*this); }));
    agent.dropConnections();
    // The ack is released only after this line has appeared, so the round has certainly handled
    // the loss while the promotion was still open.
    ASSERT_TRUE(runUntil([&] { return roundLogged("P2P TCP transport termination accepted during route promotion"); }));
    engine.releaseHeldAcks();
    ASSERT_TRUE(drain([&] { return running.isCompleted(); }));
    EXPECT_EQ(running.result().reason, "active");
    EXPECT_EQ(routing(), switched(kPublicEndpoint));
}

// Endings that this host's facts, the peer's replies or the executor's answers decide.
struct Ending {
    const char* name;
    std::function<void(P2PRoundTest&)> arrange;
    std::string reason;
    std::string logged;  // a part of a round line; empty: none asked for
    // Set once the peer has sent a usable address, even if no candidate follows from it: with
    // public port 0 the address is still reported. It stays empty after an invalid key or an
    // unusable address.
    std::optional<std::string> serverPublicIP = std::nullopt;
    // Selects runRoundAdvancing, for waits outside the handshake window that nothing but time can
    // end.
    bool waitsForATimeOut = false;
};

class RoundEndings : public P2PRoundTest, public testing::WithParamInterface<Ending> {};

// Covers failures that the round finds by itself, with no stop from outside. Whatever the reason,
// the engine must end on the cloud routing, the channel must be closed and the outcome logged
// once.
TEST_P(RoundEndings, EndWithTheirReasonOnTheCloudRouting) {
    const Ending& c = GetParam();
    start();
    c.arrange(*this);
    const P2PRoundResult result = c.waitsForATimeOut ? runRoundAdvancing() : runRound();
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_FALSE(result.success);
    // A rollback after an answer the round refused (to another command, of an
    // older version, or an error) is still accepted and confirmed.
    EXPECT_FALSE(result.needsRecovery);
    if (!c.logged.empty()) {
        EXPECT_TRUE(roundLogged(c.logged)) << c.logged;
    }
    EXPECT_EQ(result.serverPublicIP, c.serverPublicIP);
    EXPECT_EQ(outcomeLines().size(), 1u);
    // Only the last report is compared, because some of these rounds end before the channel opens
    // and others after it.
    EXPECT_EQ(channel.back(), false);
    EXPECT_EQ(routing(), cloudOnly());
    EXPECT_EQ(commands.size(), commandsAtResult);
}

// Appending a zero turns conn-1:1:1 into conn-1:1:10. Everything else in the answer stays as it
// was, so it is the id alone that gets it rejected.
P2PConfigCommandResult otherCommand(P2PConfigCommandResult answer) {
    answer.commandId += "0";
    return answer;
}
// The first command starts from version 0, so -1 is older than anything the round has sent.
P2PConfigCommandResult olderVersion(P2PConfigCommandResult answer) {
    answer.configVersion = -1;
    return answer;
}
// Runs inside the coroutine that send starts, after the executor has answered. The error therefore
// reaches the round when it awaits the answer, at a point where the engine may already have the
// install.
P2PConfigCommandResult escapes(P2PConfigCommandResult) { throw StaleVpnOperationException("config-write-cancelled"); }
// Key and value are captured by copy, since the returned function runs long after this call has
// ended.
std::function<void(P2PRoundTest&)> reply(std::string key, base::Json value) {
    return [key, value](P2PRoundTest& t) { t.replyField(key, value); };
}
// Sends the text as it stands. The callers add the line feed as a separate ordinary literal,
// because inside a raw string the backslash and the n would be two plain characters.
std::function<void(P2PRoundTest&)> rawReply(std::string api, std::string text) {
    return [api, text](P2PRoundTest& t) { t.agent.script(api, {AgentScript::Kind::raw, {QByteArray::fromStdString(text)}}); };
}

constexpr char kPeerPublicIp[] = "198.51.100.20";

INSTANTIATE_TEST_SUITE_P(
    Table, RoundEndings,
    testing::Values(
        // This host's own facts.
        Ending{"ListenPortOutOfRange", [](P2PRoundTest& t) { t.listenPort = 65536; }, "invalid_listen_port", ""},
        Ending{"LoopbackTunnelAddress", [](P2PRoundTest& t) { t.config.updInterface->address = "127.0.0.2/32"; },
               "invalid_cloud_channel_ip", ""},
        Ending{"NeitherPublicIpv4NorIpv6", [](P2PRoundTest& t) { t.snapshot.publicPort = ""; },
               "invalid_local_network", ""},
        // The peer's replies.
        Ending{"WrongAckApi", rawReply("/start/mapping", R"({"api":"/start/mapping/nack"})" "\n"),
               "/start/mappingTimeout", "", std::nullopt, true},
        Ending{"WrongAckApiToTheFinalStatus",
               [](P2PRoundTest& t) {
                   // The round gets as far as the final status, where an ack meant for the ping
                   // does not count. It waits until the limit is reached and then takes the
                   // candidate back without a promotion.
                   evidence(t);
                   rawReply("/network/status", R"({"api":"/request/ping/ack"})" "\n")(t);
               },
               "protocolFinalizationTimeout", "", kPeerPublicIp, true},
        Ending{"PeerKeyAsANumber", reply("serverWireGuardPublicKey", 12345), "invalid_peer_key", ""},
        Ending{"PeerKeyAsAnObject", reply("serverWireGuardPublicKey", {{"key", kPeerKey}}), "invalid_peer_key", ""},
        Ending{"PeerKeyIsTheCloudKeyInHex", reply("serverWireGuardPublicKey", HexConverter::toHex(kCloudKey)),
               "invalid_peer_key", ""},
        Ending{"LoopbackPublicAddress", reply("serverPublicIP", "127.0.0.1"), "no_candidates", "candidateKinds=none"},
        Ending{"MulticastPublicAddress", reply("serverPublicIP", "224.0.0.9"), "no_candidates", "candidateKinds=none"},
        Ending{"UnspecifiedPublicAddress", reply("serverPublicIP", "0.0.0.0"), "no_candidates", "candidateKinds=none"},
        Ending{"PublicAddressAsABoolean", reply("serverPublicIP", true), "no_candidates", "candidateKinds=none"},
        Ending{"PublicPortZero", reply("serverPublicPort", "0"), "no_candidates", "candidateKinds=none", kPeerPublicIp},
        Ending{"PublicPortTooLarge", reply("serverPublicPort", 70000), "no_candidates", "candidateKinds=none",
               kPeerPublicIp},
        Ending{"PublicPortAsAFraction", reply("serverPublicPort", 40000.5), "no_candidates", "candidateKinds=none",
               kPeerPublicIp},
        Ending{"LinkLocalLanAddress",
               [](P2PRoundTest& t) {
                   // The shared public address would normally give a LAN candidate. The link-local
                   // address rules it out, so just the public candidate is tried, and it times out
                   // because no events are scripted.
                   t.sameNat();
                   t.replyField("serverWanIP", "169.254.7.7");
               },
               "handshakeTimeout", "wgPortValid=true candidateKinds=publicIpv4", kPeerPublicIp},
        Ending{"LinkLocalIpv6",
               [](P2PRoundTest& t) {
                   // The host does have IPv6, so it is the peer's link-local address alone that
                   // keeps the IPv6 candidate out.
                   t.withIpv6();
                   t.replyField("serverIPv6", "fe80::20");
               },
               "handshakeTimeout", "remoteIpv6Field=invalid wgPortValid=true candidateKinds=publicIpv4", kPeerPublicIp},
        Ending{"WireGuardPortNotANumber",
               [](P2PRoundTest& t) {
                   // A LAN candidate depends on the peer's WireGuard port, so an unreadable one
                   // removes it. The public candidate uses the separate public port and remains.
                   t.sameNat();
                   t.replyField("serverWireGuardPort", "x51820");
               },
               "handshakeTimeout", "wgPortValid=false candidateKinds=publicIpv4", kPeerPublicIp},
        Ending{"PeerStatusAsText", [](P2PRoundTest& t) { t.agent.setPeerStatus("true"); }, "handshakeTimeout",
               "P2P evidence decision=false boundary=pingAck", kPeerPublicIp},
        // The executor's answers.
        Ending{"ReadbackUnavailableOnTheFirstInstall",
               [](P2PRoundTest& t) { t.plugin.scriptReply("getRuntimeConfiguration", ScriptedReply::noReply()); },
               "remainRelay", "", kPeerPublicIp, true},
        Ending{"InstallRefusedByTheEngine",
               [](P2PRoundTest& t) { t.engine.scriptReplies({{ScriptedAck::Kind::reject, "INVALID_CONFIG", "bad"}}); },
               "installCandidate:INVALID_CONFIG", "", kPeerPublicIp},
        Ending{"CommandNoLongerCurrent", [](P2PRoundTest& t) { t.p2p.commandsCurrent = false; },
               "installCandidate:STALE_NEGOTIATION", "", kPeerPublicIp},
        Ending{"AnswerToAnotherCommand", [](P2PRoundTest& t) { t.alterAnswer = otherCommand; },
               "installCandidateAckRejected", "", kPeerPublicIp},
        Ending{"AnswerOfAnOlderVersion", [](P2PRoundTest& t) { t.alterAnswer = olderVersion; },
               "installCandidateAckRejected", "", kPeerPublicIp},
        // A stale session passes up as an error: one rollback attempt, then the stage's error.
        Ending{"ExecutorErrorEscapes", [](P2PRoundTest& t) { t.alterAnswer = escapes; }, "installCandidateError", "",
               kPeerPublicIp}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// A round must live on by itself until its clean-up is done, even when its owner keeps neither the
// round nor the future of its result.
TEST_F(P2PRoundTest, ARoundCancelledAndDroppedDuringAWaitStillCleansUp) {
    start();
    // With evidence at hand the round reaches the ping without the handshake window having to
    // pass.
    evidence(*this);
    hold(*this, "/request/ping");
    makeRound();
    round->run();
    ASSERT_TRUE(runUntil([&] { return asked(*this, "/request/ping"); }));
    round->cancel();
    round.reset();
    // No result is left to wait for, so the closing of the channel, its second report, marks the
    // end.
    ASSERT_TRUE(drain([&] { return channel.size() == 2; }));
    EXPECT_EQ(channel, (std::vector<bool>{true, false}));
    EXPECT_EQ(outcomeLines().size(), 1u);
    // The round ended without waiting for the rollback to be confirmed, so it asks for recovery,
    // although the rollback does reach the engine, as the next check shows.
    EXPECT_TRUE(roundLogged(" reason=cancelled needsRecovery=true "));
    EXPECT_TRUE(settlesOnCloudOnly());
    EXPECT_TRUE(runUntil([&] { return threads.liveCount() == 0; }));
}

// Two callbacks of the owner fail while the round is ending. Neither may keep the other steps from
// happening: the error comes out through the future, but the round counts as finished, and both
// the outcome line and the closing were delivered.
TEST_F(P2PRoundTest, AFailingLogSinkOrChannelCallbackSurfacesOnlyAfterTheCleanUp) {
    start();
    // Port 0 makes the round end before its channel opens, so both failures fall into the ending
    // itself.
    listenPort = 0;
    throwOnLog = "P2P outcome ";
    throwOnChannelClose = true;
    makeRound();
    const base::Future<P2PRoundResult> running = round->run();
    ASSERT_TRUE(runUntilComplete(running));
    // The future completes with the error, which result() throws again here.
    EXPECT_THROW(running.result(), std::runtime_error);
    EXPECT_TRUE(round->finished());
    EXPECT_EQ(channel, std::vector<bool>{false});
    EXPECT_EQ(outcomeLines().size(), 1u);
}

}  // namespace
}  // namespace test
