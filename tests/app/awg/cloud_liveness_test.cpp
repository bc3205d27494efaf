// The cloud liveness hooks of the tunnel runtime core, with the liveness watch
// built as the application's owner builds it and the route-path capture the
// owner hands in. Each test's tunnel target is a loopback address of its own,
// whose port 7890 listener the test opens and closes.
#include "app/awg/p2p/cloud_peer_liveness_coordinator.h"
#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/wireguard_util.h"
#include "app/network/host_resolver.h"
#include "app/tool/encoded_power_shell.h"
#include "app/tool/windows_path_diagnostics.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "tests/app/awg/vpn/vpn_runtime_harness.h"
#include "tests/support/fake_p2p_controller.h"
#include "tests/support/loopback_address.h"
#include "tests/support/run_loop.h"
#include "tests/support/scoped_environment.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace test {
namespace {

using namespace std::chrono_literals;

constexpr char kApiHost[] = "api.lumvale.test";
constexpr quint16 kTargetPort = 7890;

// Fails every lookup, so the API host name never reaches a real resolver and results do not depend
// on the machine's DNS.
class NoNames final : public HostResolver {
public:
    base::Future<std::vector<std::string>> lookup(std::string host) override {
        return base::Future<std::vector<std::string>>::error(
            std::make_exception_ptr(HostLookupException("no such host: " + host)));
    }
};

// Runs the real runtime core, liveness coordinator and path diagnostics against a fake P2P
// controller. Probes open real loopback sockets while pauses and limits run on the harness clock,
// so waiting goes through drain or settle, which are handed that clock.
class CloudLivenessTest : public VpnPluginHarness {
protected:
    CloudLivenessTest() {
        // No route-reading program anywhere: the capture's route step fails at once.
        environment.set("PATH", emptyBin.path().toUtf8());
    }
    // Lets a held recovery go first, then withdraws the user's intent and flushes, so the queued
    // work runs while the members it refers to still exist.
    ~CloudLivenessTest() override {
        recoveryHeld.complete();
        util.setUserIntent(false);
        clock.flush();
    }

    static Connection connectionTo(const std::string& target) {
        Connection connection;
        connection.id = "conn-1";
        connection.target = target;
        return connection;
    }

    // Passes the target with blanks around it, so every test that starts a session also depends on
    // the trimming. A failed ASSERT in here ends this helper only, not the calling test.
    void start(NetConfig config = cloudConfig("10.8.0.0/24")) {
        auto started = util.startVpn(std::move(config), connectionTo(" " + target + " "));
        ASSERT_TRUE(drain([&] { return started.isCompleted(); }));
        ASSERT_NO_THROW(started.result());
    }

    // The system completes incoming connections for a listening socket by itself, so a probe
    // succeeds although no test takes the connection from the server.
    void listen() { ASSERT_TRUE(listener.listen(QHostAddress(QString::fromStdString(target)), kTargetPort)); }

    template <class Predicate>
    bool drain(Predicate done) {
        return runUntilAdvancing(clock, done);
    }
    template <class T>
    T settle(const base::Future<T>& future) {
        return settleAdvancing(clock, future);
    }

    // Matches part of a line. Callers put blanks around a field, as in " phase=end ", so that a
    // longer value does not match too.
    std::size_t linesWith(const std::string& part) const {
        return static_cast<std::size_t>(std::count_if(logs.begin(), logs.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
    }
    std::size_t callsOf(const std::string& call) const {
        return static_cast<std::size_t>(std::count(p2p.calls.begin(), p2p.calls.end(), call));
    }

    // A recovery held at its first step, so that it stays running.
    void holdARecovery() {
        // The future stays open until the fixture's destructor completes it, which keeps the
        // recovery waiting at its pause step.
        p2p.pauseAnswer = [this] { return recoveryHeld.future(); };
        // The running future is a parameter, not a capture: parameters are moved into the
        // coroutine frame, whereas captures would die with this temporary lambda while the
        // coroutine is still suspended.
        base::spawn([](base::Future<P2PRecoveryResult> running) -> base::Future<void> {
            co_await running;
        }(util._handleAwgRecoveryRequest(AwgRecoveryRequest{.recoveryId = "p2p-1-1",
                                                            .trigger = "negotiationFailure",
                                                            .sessionGeneration = util.vpnSessionCounter()})));
    }

    // Names the configured cloud peer by key and endpoint. Tests vary only the sequence, so two
    // reports stay distinct events of one engine session.
    CloudPeerFailureEvent failure(std::int64_t sequence) const {
        return CloudPeerFailureEvent{.publicKey = kCloudKey,
                                     .endpoint = kCloudEndpoint,
                                     .reportedTry = 3,
                                     .sessionId = "engine-session-1",
                                     .sequence = sequence,
                                     .observedAt = clock.now()};
    }

    const std::string apiAddress = uniqueLoopbackAddress();
    // Serves as the whole PATH. It is empty until a test puts its own program there, and it is
    // declared before the environment so that it outlives it.
    QTemporaryDir emptyBin;
    ScopedEnvironment environment;
    const std::string target = uniqueLoopbackAddress();
    QTcpServer listener;
    // Each connection the core opened, as "<host>:<port>/<limit ms>".
    std::vector<std::string> attempts;
    // Shared with the fake controller: tests set its state, read its calls and fire its callbacks
    // to play the engine. It is declared ahead of the util that fills it.
    FakeP2PController::Record p2p;
    base::Completer<void> recoveryHeld;
    NoNames names;
    AsyncProcessRunner processes{clock};
    WindowsPathDiagnostics pathDiagnostics{[this](const std::string& line) { logs.push_back(line); }, clock, names,
                                           processes, normalizeP2PEndpoint};
    // Not owned; the coordinator belongs to the util. It must stay declared before the util, since
    // otherwise this initializer could run after the factory below had set the pointer and reset
    // it to null.
    CloudPeerLivenessCoordinator* watch = nullptr;
    // Comes last because its hooks refer to the members above, and the P2P factory already runs
    // while it is being built.
    WireGuardUtil util{WireGuardUtil::Dependencies{
        .vpn = dependencies(),
        .log = [this](const std::string&, const std::string& line) { logs.push_back(line); },
        .storedAccessMode = [] { return AccessMode::fullAccess; },
        .makeP2P =
            [this](P2PController::Callbacks callbacks) {
                p2p.callbacks = std::move(callbacks);
                return std::make_unique<FakeP2PController>(p2p);
            },
        .makeCloudLiveness =
            [this](CloudLivenessController::Callbacks hooks) {
                auto coordinator = std::make_unique<CloudPeerLivenessCoordinator>(std::move(hooks), clock);
                watch = coordinator.get();
                return coordinator;
            },
        .connectTcp =
            [this](const std::string& host, int port, base::Duration limit, base::Clock& probeClock) {
                // Noted before connecting, so refused connections count as well. The real connect
                // then runs with the same limit.
                attempts.push_back(host + ":" + std::to_string(port) + "/" + std::to_string(limit.count()));
                return connectTcpPort(host, port, limit, probeClock);
            },
        .flushLog = [] { return done(); },
        .pathCapture = {.diagnostics = &pathDiagnostics,
                        .apiHost = [] { return std::string(kApiHost); },
                        .apiIps = [this] { return std::vector<std::string>{apiAddress}; }},
    }};
};

TEST_F(CloudLivenessTest, IsEnabledForAStartedRelaySessionWithOneCloudPeerBesideADirectPeer) {
    NetConfig config = cloudConfig("10.8.0.0/24");
    Peers direct = (*config.peers)[0];
    // This flag keeps the second peer out of the count of cloud peers. Without it the config would
    // be like the twoCloudPeers case below, which disables the watch.
    direct.isP2p = true;
    direct.publicKey = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";
    direct.allowedIps = "10.8.0.9/32";
    config.peers->push_back(direct);
    start(config);
    EXPECT_TRUE(util._isCloudLivenessEnabled());
}

// Each value breaks one condition and leaves the others met, so a case fails if its own check is
// lost.
enum class Disabling { beforeStart, intentDown, networkDown, directPathActive, recoveryRunning, twoCloudPeers, onlyBlankRoutes };

struct DisablingCase {
    const char* name;
    Disabling what;
};

class CloudLivenessDisabled : public CloudLivenessTest, public testing::WithParamInterface<DisablingCase> {};

TEST_P(CloudLivenessDisabled, WhileAnyConditionFails) {
    NetConfig config = cloudConfig("10.8.0.0/24");
    if (GetParam().what == Disabling::twoCloudPeers) {
        Peers second = (*config.peers)[0];
        second.publicKey = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";
        config.peers->push_back(second);
    }
    // Splitting this at the commas leaves only blanks, so the peer has text in its routes but
    // carries no route.
    if (GetParam().what == Disabling::onlyBlankRoutes) (*config.peers)[0].allowedIps = " , ,, ";
    if (GetParam().what != Disabling::beforeStart) start(config);
    // The cases not listed were arranged above, through the config or by not starting at all, and
    // need nothing more here.
    switch (GetParam().what) {
        case Disabling::intentDown: util.setUserIntent(false); break;
        case Disabling::networkDown: util.recoveryNetworkGate().setAvailable(false); break;
        case Disabling::directPathActive: p2p.state = P2PControllerState::p2pActive; break;
        case Disabling::recoveryRunning: holdARecovery(); break;
        default: break;
    }
    EXPECT_FALSE(util._isCloudLivenessEnabled());

    // A failure the engine reports meanwhile is dropped without a probe.
    p2p.callbacks.onCloudPeerFailure(failure(1));
    clock.flush();
    EXPECT_TRUE(attempts.empty());
    EXPECT_EQ(linesWith(" decision=monitoringDisabled "), 1u);
}

// The last argument turns the case name into the test name, for example
// Conditions/CloudLivenessDisabled.WhileAnyConditionFails/IntentDown. Names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Conditions, CloudLivenessDisabled,
    testing::Values(DisablingCase{"BeforeAStart", Disabling::beforeStart},
                    DisablingCase{"IntentDown", Disabling::intentDown},
                    DisablingCase{"NetworkDown", Disabling::networkDown},
                    DisablingCase{"DirectPathActive", Disabling::directPathActive},
                    DisablingCase{"RecoveryRunning", Disabling::recoveryRunning},
                    DisablingCase{"TwoCloudPeers", Disabling::twoCloudPeers},
                    DisablingCase{"OnlyCommasAndBlanksAsRoutes", Disabling::onlyBlankRoutes}),
    [](const auto& info) { return info.param.name; });

TEST_F(CloudLivenessTest, TheTrimmedTargetMustAcceptTwiceAQuarterSecondApart) {
    listen();
    auto reached = util._probeTunnelTargetConsecutively(connectionTo(" " + target + " "));
    EXPECT_TRUE(settle(reached));
    // Two equal entries show that both connections went to the trimmed address, each with its own
    // limit of 1500 ms.
    EXPECT_EQ(attempts, std::vector<std::string>(2, target + ":7890/1500"));
    EXPECT_GE(clock.elapsed(), 250ms);
}

TEST_F(CloudLivenessTest, AClosedTargetAnswersFalseAfterOneAttempt) {
    // Nothing listens on the target, so the first connection is refused and the second is not
    // tried.
    EXPECT_FALSE(settle(util._probeTunnelTargetConsecutively(connectionTo(target))));
    EXPECT_EQ(attempts.size(), 1u);

    attempts.clear();
    // A blank or unset target answers false before any connection is opened.
    EXPECT_FALSE(settle(util._probeTunnelTargetConsecutively(connectionTo("  "))));
    EXPECT_FALSE(settle(util._probeTunnelTargetConsecutively(Connection{})));
    EXPECT_TRUE(attempts.empty());
}

TEST_F(CloudLivenessTest, ATargetThatAcceptsOnlyTheFirstConnectionAnswersFalse) {
    listen();
    auto reached = util._probeTunnelTargetConsecutively(connectionTo(target));
    // The first connection is in; the listener goes during the pause.
    ASSERT_TRUE(runUntil([&] { return listener.hasPendingConnections(); }));
    listener.close();
    EXPECT_FALSE(settle(reached));
    EXPECT_EQ(attempts.size(), 2u);
}

TEST_F(CloudLivenessTest, OnlyANewerHandshakeIsKeptLoggedAndPassedToTheWatch) {
    start();
    // Built from microseconds so that the digits below a second must survive into the log line.
    const base::Clock::WallTime first{std::chrono::microseconds(1'700'000'000'123'000)};
    p2p.callbacks.recordCloudHandshake(first);
    // The same time again and an earlier one are both dropped, so the core and the watch log one
    // line each for the three calls.
    p2p.callbacks.recordCloudHandshake(first);
    p2p.callbacks.recordCloudHandshake(first - 1s);
    EXPECT_EQ(linesWith("P2P recovery cloudHandshakeObserved=true "), 1u);
    EXPECT_EQ(linesWith("Cloud liveness event=handshakeObserved "), 1u);
    EXPECT_NE(std::find(logs.begin(), logs.end(),
                        "P2P recovery cloudHandshakeObserved=true observedAtMicros=1700000000123000"),
              logs.end());
    EXPECT_NE(std::find(logs.begin(), logs.end(),
                        "Cloud liveness event=handshakeObserved state=healthy observedAtMicros=1700000000123000 "
                        "outageId=none"),
              logs.end());

    p2p.callbacks.recordCloudHandshake(first + 5s);
    EXPECT_EQ(linesWith("P2P recovery cloudHandshakeObserved=true "), 2u);
    // The watch's line is the last one, so the core logs the handshake before it passes it on.
    EXPECT_EQ(logs.back(), "Cloud liveness event=handshakeObserved state=healthy observedAtMicros=1700000005123000 "
                           "outageId=none");
}

TEST_F(CloudLivenessTest, ARecoveryRequestOfTheWatchKeepsTheTunnelHintsARetryAndCapturesOnce) {
    start();
    // Calls the handler directly, without an outage in the watch, to test the core's answer alone.
    // It carries the current session number, as a request of the running session would.
    auto answered = util._handleCloudLivenessRecovery(AwgRecoveryRequest{
        .recoveryId = "cloud-outage-1-1", .source = AwgRecoverySource::cloudLiveness,
        .trigger = "reportedCloudFailures", .sessionGeneration = util.vpnSessionCounter()});
    // False goes with a tunnel left alone: the checks below find no stop call and the session
    // still started.
    EXPECT_FALSE(settle(answered));
    EXPECT_EQ(callsOf("hintRetry:cloudReachability:later"), 1u);
    EXPECT_EQ(linesWith("Cloud liveness decision=retainTunnel failureClass=availability"), 1u);
    EXPECT_EQ(linesWith(" phase=begin schema=2 reason=cloudProbeFailed observationOnly=true"), 1u);
    EXPECT_EQ(plugin.argumentsOf("stop").size(), 0u);
    EXPECT_TRUE(util.vpnStarted());
    EXPECT_EQ(linesWith("Cloud data plane ready=false"), 0u);
    // The capture runs to its end on the session's readback; nothing of it names the target.
    ASSERT_TRUE(drain([&] { return !pathDiagnostics.isBusy(); }));
    EXPECT_EQ(linesWith(" phase=end "), 1u);
    // Looks only at the capture's own lines, as other parts of the core share this log.
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [&](const std::string& line) {
                                return line.starts_with("Windows path diagnostic ") &&
                                       line.find(target) != std::string::npos;
                            }),
              0);
}

TEST_F(CloudLivenessTest, AConfirmedOutageEndsInOneRecoveryRequestAndCooldownAndANetworkHintHealsIt) {
    start();
    ASSERT_NE(watch, nullptr);
    p2p.callbacks.onCloudPeerFailure(failure(1));
    // Cooldown is reached after both probes have failed and the recovery request has been
    // answered, so the counts below are final.
    ASSERT_TRUE(drain([&] { return watch->state() == CloudPeerHealthState::cooldown; }));
    // Each of the watch's two probes ended at its first connection.
    EXPECT_EQ(attempts.size(), 2u);
    EXPECT_EQ(linesWith("Cloud liveness event=probe attempt=1 result=false endpointHash="), 1u);
    EXPECT_EQ(linesWith("Cloud liveness event=probe attempt=2 result=false endpointHash="), 1u);
    ASSERT_TRUE(watch->outageId());
    // Copied now, because the watch's own value may change when it heals, and a line logged after
    // that is compared with this id.
    const std::string outage = *watch->outageId();
    EXPECT_NE(std::find(logs.begin(), logs.end(),
                        "Cloud liveness event=recoveryRequested outageId=" + outage +
                            " trigger=reportedCloudFailures sessionHash=" + p2pDiagnosticHash("engine-session-1") +
                            " peerKeyHash=" + p2pDiagnosticHash(kCloudKey)),
              logs.end());
    EXPECT_EQ(linesWith("Cloud liveness event=recoveryRequested "), 1u);
    EXPECT_NE(std::find(logs.begin(), logs.end(), "Cloud liveness state=cooldown outageId=" + outage), logs.end());
    EXPECT_EQ(callsOf("hintRetry:cloudReachability:later"), 1u);
    EXPECT_EQ(linesWith(" reason=cloudProbeFailed "), 1u);
    EXPECT_EQ(plugin.argumentsOf("stop").size(), 0u);

    // A further failure in cooldown is kept for the next network change, not probed.
    p2p.callbacks.onCloudPeerFailure(failure(2));
    clock.flush();
    EXPECT_EQ(attempts.size(), 2u);
    EXPECT_EQ(linesWith(" decision=cooldown "), 1u);

    listen();
    auto hinted = watch->handleNetworkHint();
    settle(hinted);
    EXPECT_EQ(watch->state(), CloudPeerHealthState::healthy);
    // The one cooldown probe succeeds and so needs both of its connections, which takes the count
    // from 2 to 4.
    EXPECT_EQ(attempts.size(), 4u);
    EXPECT_EQ(linesWith("Cloud liveness event=cooldownProbe attempt=1 result=true outageId=" + outage), 1u);
    EXPECT_EQ(linesWith("Cloud liveness state=healthy reason=cooldownProbeSucceeded"), 1u);
    EXPECT_EQ(linesWith("Cloud liveness event=recoveryRequested "), 1u);
    // The capture begun by the recovery request may still be running; it is brought to its end
    // before the fixture is torn down.
    ASSERT_TRUE(drain([&] { return !pathDiagnostics.isBusy(); }));
}

TEST_F(CloudLivenessTest, ARoundFailureCapturesThePathOfTheCurrentSessionOnly) {
    p2p.callbacks.onRoundFailed();
    EXPECT_EQ(linesWith(" phase=begin "), 0u);  // no session: the user does not want a tunnel
    start();
    // The session is still started here, so it is the closed network gate alone that prevents the
    // capture.
    util.recoveryNetworkGate().setAvailable(false);
    p2p.callbacks.onRoundFailed();
    EXPECT_EQ(linesWith(" phase=begin "), 0u);
    util.recoveryNetworkGate().setAvailable(true);
    p2p.callbacks.onRoundFailed();
    EXPECT_EQ(linesWith(" phase=begin schema=2 reason=p2pRoundFailed observationOnly=true"), 1u);

    // A new network revision makes the running capture stale: it ends without its closing line.
    util.recoveryNetworkGate().invalidateNetwork();
    ASSERT_TRUE(drain([&] { return !pathDiagnostics.isBusy(); }));
    EXPECT_EQ(linesWith(" phase=end "), 0u);
}

TEST_F(CloudLivenessTest, ACaptureAsksForTheRoutesOfTheApiTheCloudEndpointAndTheTrimmedTarget) {
    // A route reader that keeps the encoded script it was given and finds no routes.
    const QString program = emptyBin.filePath(QString::fromLatin1(kPowerShellProgram));
    const QString kept = emptyBin.filePath(QStringLiteral("encoded"));
    {
        // The file lives in its own block so that it is flushed and closed before it is executed.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The fourth argument is the encoded script; it is written to the kept file and an empty
        // JSON list is printed as the answer. The shell is given by absolute path and printf is
        // built into it, as nothing else can be found through this PATH.
        script.write("#!/bin/sh\nprintf '%s' \"$4\" > '" + kept.toUtf8() + "'\nprintf '[]'\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    start();
    p2p.callbacks.onRoundFailed();
    ASSERT_TRUE(drain([&] { return !pathDiagnostics.isBusy(); }));
    EXPECT_EQ(linesWith(" phase=osRoutes snapshot="), 1u);

    QFile encoded(kept);
    ASSERT_TRUE(encoded.open(QIODevice::ReadOnly));
    // The encoded form is Base64 over UTF-16 code units, so the decoded byte count is halved to
    // get the number of units.
    const QByteArray utf16 = QByteArray::fromBase64(encoded.readAll());
    const std::string script =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2).toStdString();
    // The middle entry is wrapped in std::string because the elements of a braced list in a
    // range-for must share one type. The quotes sit directly around each address, so a target that
    // kept its blanks from start() would not be found.
    for (const std::string& entry : {"@{ role = 'apiCached0'; ip = '" + apiAddress + "' }",
                                      std::string("@{ role = 'cloudEndpoint'; ip = '198.18.0.7' }"),
                                      "@{ role = 'tunnelTarget'; ip = '" + target + "' }"}) {
        EXPECT_NE(script.find(entry), std::string::npos) << entry;
    }
}

}  // namespace
}  // namespace test
