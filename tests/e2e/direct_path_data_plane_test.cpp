// The direct path end to end over the data plane: an access code joins the
// control-plane stand-in's network over real engines (standins/data_plane),
// through the network controller over the owner as the application builds it;
// the session's P2P runtime runs its round against the device's agent, which
// offers the device's direct identity, and promotes the direct path on the real
// engine's own handshake. The packets then take the direct link and not the
// relay; with the direct link down the real engine's failed handshakes make the
// runtime restore the cloud path, and the packets take the relay again. Left
// idle, the direct path holds on the engines' keepalives alone. Each inner
// suite runs in a process of its own (tests/e2e/data_plane_application.h).
#include "app/awg/p2p/p2p_round.h"
#include "app/pages/connection/speed_test/speed_test_service.h"
#include "app/utils/logan/logan.h"
#include "standins/tunnel_engine/real_peer_watch.h"
#include "tests/e2e/data_plane_application.h"
#include "tests/support/device_log_request.h"
#include "tests/support/recording_host_resolver.h"

#include <QFile>
#include <QHostAddress>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace test {
namespace {

using lumvale::standin::DevicePeer;
using lumvale::standin::RealPeerWatch;
using namespace std::chrono_literals;

constexpr char kDirectPathInsideVariable[] = "LUMVALE_DATA_PLANE_DIRECT_PATH_INSIDE";
constexpr char kIdleDirectPathInsideVariable[] = "LUMVALE_DATA_PLANE_IDLE_DIRECT_PATH_INSIDE";

// The wait's limit, from the direct link going down to the cloud path carrying packets again:
// the engine heard the device last at most one device keepalive before, reports
// the second failed handshake try (the first that the runtime accepts) on
// WireGuard's schedule, and the recovery's bounded waits follow: the quick check
// (2 s), the fallback write and its one retry (3 s each), the verification (10 s)
// and two log flushes (500 ms each).
constexpr auto kCloudRestoreLimit = std::chrono::seconds(DevicePeer::kKeepaliveSeconds) +
                                    RealPeerWatch::kSilenceBeforeRetry + 2 * RealPeerWatch::kRetryInterval +
                                    lumvale::standin::EngineStandin::kWatchInterval + 2s + 2 * 3s + 10s + 2 * 500ms;

// The log's first line that holds `marker`, or none.
std::optional<std::string> firstLogLine(const std::string& marker) {
    if (!runUntilComplete(lumvale::Logan::flush())) return std::nullopt;
    QFile file(QString::fromStdString(lumvale::Logan::logFilePath()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::string log = file.readAll().toStdString();
    const auto at = log.find(marker);
    if (at == std::string::npos) return std::nullopt;
    const auto start = log.rfind('\n', at);
    const auto from = start == std::string::npos ? 0 : start + 1;
    return log.substr(from, log.find('\n', at) - from);
}

// The log's line of the evidence that promoted the direct path, or none. A round decides on
// the engine's own handshake (localSuccess=true) or on the device's word alone.
std::optional<std::string> promotingEvidence() { return firstLogLine("P2P evidence decision=true "); }

// The routes `keyHex` holds in a UAPI get text, one "allowed_ip=" line each.
std::string routesOf(const std::string& getText, const std::string& keyHex) {
    const auto section = getText.find("public_key=" + keyHex + "\n");
    if (section == std::string::npos) return {};
    const auto end = getText.find("public_key=", section + 1);
    std::string routes;
    for (auto at = getText.find("allowed_ip=", section); at < end; at = getText.find("allowed_ip=", at + 1)) {
        routes += getText.substr(at, getText.find('\n', at) + 1 - at);
    }
    return routes;
}

// Whether a peer event body reports a failed handshake of `keyHex`.
bool reportsFailureOf(const std::string& eventJson, const std::string& keyHex) {
    const nlohmann::json event = nlohmann::json::parse(eventJson, nullptr, false);
    return event.is_object() && event.value("state", 0) == lumvale::standin::RealPeerEvent::kHandshakeFailure &&
           event.value("publicKey", "") == keyHex;
}

class DirectPathOverTheDataPlane : public DataPlaneApplication {
public:
    explicit DirectPathOverTheDataPlane(const char* insideVariable = kDirectPathInsideVariable)
        : DataPlaneApplication(insideVariable) {}

    bool p2pActive() const { return app->owner->objects()->awgRuntime.state().p2pConnected == true; }
    // The real engine's routes, by who holds them.
    std::string cloudRoutes() const { return routesOf(tunnel->getText(), device->keys().publicHex); }
    std::string directRoutes() const { return routesOf(tunnel->getText(), device->directKeys().publicHex); }
    // The failed handshakes of the direct identity the engine reported so far.
    std::size_t directFailuresReported() const {
        const auto events = engine->sentPeerEvents();
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const std::string& event) {
            return reportsFailureOf(event, device->directKeys().publicHex);
        }));
    }

    // Joins the network by an access code and waits for the first round to
    // promote the direct path; answers the routes the direct identity took.
    std::string joinAndPromote() {
        const std::string code = app->standin.plane().addNetwork(network("net-direct", "Lab"));
        EXPECT_TRUE(runUntilComplete(app->owner->start()));
        if (!app->owner->objects()) return {};
        const auto connecting = app->owner->objects()->networkController.connectByAccessCode(code);
        EXPECT_TRUE(runUntilComplete(connecting, 60s));
        EXPECT_EQ(connecting.result().phase, lumvale::NetworkSessionPhase::connected)
            << connecting.result().message.value_or("");
        // The first round starts once the cloud path is verified and ends within its deadline.
        if (!runUntil([&] { return p2pActive(); }, lumvale::P2PRound::kDeadline)) return {};
        expectTheRoundWaitedOnNoLookup();
        // The round promoted it on the real engine's handshake of the direct identity.
        const std::optional<std::string> evidence = promotingEvidence();
        EXPECT_NE(evidence.value_or("").find(" localSuccess=true "), std::string::npos)
            << evidence.value_or("no evidence line");
        // The routes moved to the direct identity, every one of them.
        const std::string routes = directRoutes();
        EXPECT_NE(routes.find("allowed_ip=" + std::string(DevicePeer::kTunnelNetwork) + "\n"), std::string::npos)
            << routes;
        EXPECT_EQ(cloudRoutes(), "");
        EXPECT_NE(tunnel->getText().find("endpoint=" + device->directEndpoint() + "\n"), std::string::npos);
        return routes;
    }

    // The round looked up the relay's address, which answers itself, and
    // nothing that waits for the system's resolver: such a lookup holds up every
    // round for as long as the DNS server takes (the address's own name, asked
    // of it, once made each round take 10 s). The round asks from its worker;
    // everything else the application looks up, it asks on the test's thread.
    void expectTheRoundWaitedOnNoLookup() const {
        const std::string relayHost = relay->endpoint().substr(0, relay->endpoint().rfind(':'));
        bool relayLookedUp = false;
        for (const RecordingHostResolver::Lookup& lookup : app->resolver->lookups()) {
            if (lookup.askedOn == std::this_thread::get_id()) continue;
            relayLookedUp = relayLookedUp || lookup.host == relayHost;
            EXPECT_TRUE(lookup.answeredAtOnce) << "the round waited on a lookup of " << lookup.host;
        }
        EXPECT_TRUE(relayLookedUp) << "the round looked up the relay " << relayHost;
    }

    // The direct link breaks: the runtime gives `routes` back to the cloud
    // peer, and the packets take the relay again.
    void expectTheCloudPathBackWhenTheLinkBreaks(const std::string& routes) {
        run->setDirectLink(false);
        ASSERT_TRUE(runUntil([&] { return !p2pActive() && cloudRoutes() == routes; }, kCloudRestoreLimit));
        // In time means: the engine's report of the direct identity's failed handshakes
        // started the recovery, not a slower watch of the cloud peer or a later round.
        EXPECT_GE(directFailuresReported(), 1u);
        const std::optional<std::string> recovery = firstLogLine("P2P controller action=recovery ");
        EXPECT_NE(recovery.value_or("").find(" reason=activePeerFailure "), std::string::npos)
            << recovery.value_or("no recovery line");
        const std::int64_t carriedAfterBreak = relay->carriedBytes();
        const Exchange exchange = requestLog(DevicePeer::kTunnelAddress);
        EXPECT_TRUE(exchange.answer.starts_with("HTTP/1.1 200")) << "errno " << exchange.connectErrno << exchange.answer;
        EXPECT_GE(relay->carriedBytes() - carriedAfterBreak, static_cast<std::int64_t>(exchange.sent));
    }

    void disconnect() {
        lumvale::NetworkController& controller = app->owner->objects()->networkController;
        ASSERT_TRUE(runUntilComplete(controller.disconnectCurrentNetwork(), 60s));
        EXPECT_EQ(controller.sessionState().phase(), lumvale::NetworkSessionPhase::idle);
        endAfterDisconnect();
    }
};

TEST_F(DirectPathOverTheDataPlane, CarriesThePacketsStraightAndTheRuntimeRestoresTheCloudPathWhenItBreaks) {
    const std::string routes = joinAndPromote();
    ASSERT_FALSE(HasFailure());

    // The speed test's upload takes the direct link; the relay carries none of it.
    const char* target = DevicePeer::kTunnelAddress;
    const QHostAddress address(QString::fromLatin1(target));
    const std::int64_t carriedBefore = relay->carriedBytes();
    const std::int64_t directBefore = run->directLinkSentBytes();
    lumvale::SpeedTestService speedTest;
    const auto measured = speedTest.run(*speedTest.resolveUri(target), {}, {}, {});
    ASSERT_TRUE(runUntilComplete(measured, 60s));
    std::int64_t uploaded = 0;
    device->services([&](DevicePeer::Services& services) { uploaded = services.log.uploadedBytes(address); });
    EXPECT_EQ(measured.result().receivedBytes, uploaded);
    EXPECT_GT(uploaded, 0);
    EXPECT_EQ(relay->carriedBytes(), carriedBefore);
    EXPECT_GE(run->directLinkSentBytes() - directBefore, uploaded);

    expectTheCloudPathBackWhenTheLinkBreaks(routes);
    disconnect();
}

TEST(DirectPathDataPlane, PassesInAProcessOfItsOwn) {
    expectPassesInsideItsOwnProcess(kDirectPathInsideVariable, QStringLiteral("DirectPathOverTheDataPlane"));
}

// With no traffic of the application's, only the engines' keepalives keep the
// direct path heard from, for longer than WireGuard's rekey time (120 s).
class IdleDirectPathOverTheDataPlane : public DirectPathOverTheDataPlane {
public:
    static constexpr auto kIdle = 150s;

    IdleDirectPathOverTheDataPlane() : DirectPathOverTheDataPlane(kIdleDirectPathInsideVariable) {}
};

TEST_F(IdleDirectPathOverTheDataPlane, HoldsTheDirectPathWithoutTrafficAndStillFallsBackWhenTheLinkBreaks) {
    const std::string routes = joinAndPromote();
    ASSERT_FALSE(HasFailure());

    // Idle: the path stays direct the whole time and the engine never reports
    // the direct identity failing; the relay carries no packet, only what an
    // idle cloud peer sends (handshakes, keepalives).
    const std::int64_t carriedBefore = relay->carriedBytes();
    const auto idleEnd = std::chrono::steady_clock::now() + IdleDirectPathOverTheDataPlane::kIdle;
    bool leftDirect = false;
    runUntil(
        [&] {
            leftDirect = leftDirect || !p2pActive() || directFailuresReported() != 0;
            return leftDirect || std::chrono::steady_clock::now() >= idleEnd;
        },
        IdleDirectPathOverTheDataPlane::kIdle + 1s);
    EXPECT_FALSE(leftDirect);
    EXPECT_EQ(directFailuresReported(), 0u);
    EXPECT_TRUE(p2pActive());
    EXPECT_EQ(directRoutes(), routes);
    EXPECT_EQ(relay->carriedBytes(), carriedBefore);

    expectTheCloudPathBackWhenTheLinkBreaks(routes);
    disconnect();
}

TEST(IdleDirectPathDataPlane, PassesInAProcessOfItsOwn) {
    expectPassesInsideItsOwnProcess(kIdleDirectPathInsideVariable, QStringLiteral("IdleDirectPathOverTheDataPlane"));
}

}  // namespace
}  // namespace test
