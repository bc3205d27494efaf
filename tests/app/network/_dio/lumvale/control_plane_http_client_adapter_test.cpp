/*
 * Tests the race that opens control-plane connections. The host name is dialled first; known
 * addresses join when its head start ends, or at once when it fails, and the first attempt to
 * finish TLS carries the request. The race tests put servers or mute listeners on different
 * loopback addresses at one port, so connection counts show which attempts were made. Time comes
 * from a fake clock that a test advances by hand, while sockets are real and need the event loop
 * to run. Further tests cover trace lines, the recording of winning addresses and a call's connect
 * time-out.
 */
#include "app/network/_dio/lumvale/control_plane_http_client_adapter.h"

#include "app/awg/bypass/maintenance_host_cache.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "app/network/_dio/base/http_client.h"
#include "app/network/ox_tolvar.h"
#include "app/tool/region_tool.h"
#include "app/utils/logan/logan.h"
#include "base/async/fake_clock.h"
#include "standins/connect_proxy/connect_proxy_standin.h"
#include "standins/control_plane/control_plane_standin.h"
#include "tests/app/configs/deployment_test_support.h"
#include "tests/app/network/_dio/lumvale/control_plane_fixture.h"
#include "tests/app/network/api_routing.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/support/linux/held_loopback_port.h"
#include "tests/support/run_loop.h"
#include "tests/support/scoped_environment.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace lumvale;

namespace {

using namespace std::chrono_literals;

const QHostAddress kFirst(QStringLiteral("127.0.0.1"));  // where "localhost" leads
const QHostAddress kSecond(QStringLiteral("127.0.0.2"));
const QHostAddress kThird(QStringLiteral("127.0.0.3"));

// Accepts TCP and never speaks: a cached address whose TLS never completes.
class MuteListener {
public:
    MuteListener(const QHostAddress& address, quint16 port) {
        // Throwing stops the test here; otherwise a listener that never opened would look like an
        // address nobody dialled.
        if (!_server.listen(address, port)) throw std::runtime_error("cannot listen on the mute address");
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            // One signal may find several connections waiting, so the queue is emptied until it
            // returns null.
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                ++accepted;
                QObject::connect(socket, &QIODevice::readyRead, [this, socket] {
                    socket->readAll();
                    // The first bytes a client sends are its TLS greeting, so this flag means that
                    // TCP is up and the handshake has begun.
                    heardFromClient = true;
                });
                // Nothing in this class closes a socket, so during a test the count rises only
                // when the client's side ends the connection.
                QObject::connect(socket, &QAbstractSocket::disconnected, [this] { ++closedByClient; });
            }
        });
    }
    int accepted = 0;
    bool heardFromClient = false;
    int closedByClient = 0;

private:
    // Declared last and so destroyed first: the accepted sockets are its children, and their
    // handlers write to the counters above.
    QTcpServer _server;
};

// The loopback addresses a test listens on or dials: "localhost" and the cached ones.
std::vector<QHostAddress> raceAddresses() {
    std::vector<QHostAddress> addresses;
    for (int last = 1; last <= 6; ++last) addresses.emplace_back(QString::fromStdString("127.0.0." + std::to_string(last)));
    return addresses;
}

DeploymentSettings withHosts(const std::string& apiHost, const std::string& metadataHost) {
    DeploymentSettings settings = test::testDeploymentSettings();
    settings.regions[tolvarRegionIndex(TolvarRegion::release)].host = apiHost;
    settings.updateOrigin = "https://" + metadataHost;
    return settings;
}

// The release environment's API host is "localhost:P", the one name the test
// certificate carries; time is fake, log records are captured.
class ControlPlaneRace : public ::testing::Test {
protected:
    // Sampling state is static and outlives a test, so without the reset a trace taken by an
    // earlier test could leave this one with none.
    ControlPlaneRace() { ControlPlaneConnectionTrace::_resetSampling(); }

    QUrl uri(const std::string& path = "/ping") const {
        return QUrl(QString::fromStdString("https://localhost:" + std::to_string(port) + path));
    }
    // A client whose connections race with `addresses` as the cached ones.
    HttpClient racingWith(std::vector<std::string> addresses) const {
        HttpClient client;
        client.options.baseUrl = uri("").toString().toStdString();
        auto adapter = std::make_shared<HttpClientAdapter>();
        // The factory owns a share of the racer and a copy of the addresses, so a client remains
        // usable wherever it is returned to. The proxy argument is ignored.
        adapter->connectionFactory = [racing = racer, addresses](const QUrl& target,
                                                                 const std::optional<ProxyTarget>&) {
            // Sampled anew for each connection, so a second one within the interval runs with a
            // null trace.
            return racing->startControlPlaneConnection(target, addresses, ControlPlaneConnectionTrace::sampled());
        };
        client.httpClientAdapter = adapter;
        return client;
    }
    // Here the racer itself is the adapter, so its own choice between direct and proxied
    // connections is tested too, which racingWith goes around.
    HttpClient controlPlaneClient() const {
        HttpClient client;
        client.httpClientAdapter = racer;
        return client;
    }
    std::vector<std::string> traceLines() const {
        std::vector<std::string> lines;
        for (const std::string& message : log.messages()) {
            // rfind with position 0 can match only at the start of the message.
            if (message.rfind("Control plane socket ", 0) == 0) lines.push_back(message);
        }
        return lines;
    }
    // The outcome of each trace line, with its stage: "domainDnsTcpTls:begin".
    std::vector<std::string> traceCourse() const {
        static const QRegularExpression pattern(QStringLiteral(" stage=(\\S+) outcome=(\\S+) "));
        std::vector<std::string> course;
        for (const std::string& line : traceLines()) {
            const auto match = pattern.match(QString::fromStdString(line));
            course.push_back(match.captured(1).toStdString() + ":" + match.captured(2).toStdString());
        }
        return course;
    }
    // Timers still running once the log's own (the failure limiter's) are closed.
    std::size_t timersLeft() {
        test::await(Logan::dispose());
        return clock->pendingTimers();
    }
    // Looks for the text anywhere in a record, and sees only what has been captured since the
    // records were last cleared.
    bool logged(const std::string& text) const {
        for (const std::string& message : log.messages()) {
            if (message.find(text) != std::string::npos) return true;
        }
        return false;
    }

    logan_test::LoganCapture log;
    // Declared before the objects that may start timers, so they are destroyed while the fake
    // clock is still in place.
    base::ScopedFakeClock clock;
    // One port on every address, where a test's own listeners alone are heard.
    test::HeldLoopbackPort held{raceAddresses()};
    // Taken from the held port and used below for the release host, so held has to come first.
    quint16 port = held.port();
    test::ScopedDeployment deployment{withHosts("localhost:" + std::to_string(port), "update.test.invalid")};
    test::FakeAddressStore store;
    test::UnknownNames names;
    test::ApiRouting routing{store, names};
    // Races over the known addresses above.
    base::Lifetime owner;
    // Built from routing and the owner's watch, both declared above it. The owner stays alive for
    // the whole test, so these races do not end for want of one.
    std::shared_ptr<ControlPlaneHttpClientAdapter> racer =
        std::make_shared<ControlPlaneHttpClientAdapter>(routing.bypass, routing.known, owner.watch());
    // The race tests send a bare request for a path, so the server's checks on control-plane
    // requests are turned off.
    ControlPlaneStandin server{sharedTestAuthority(), {.checkRequests = false}};
};

// All three addresses would answer, but the clock stands still, so the head start cannot run out
// and only the name may be dialled.
TEST_F(ControlPlaneRace, HostNameReadyWithinTheHeadStartWinsAlone) {
    server.script("/ping", ScriptedReply{});
    server.listen(kFirst, port);
    server.listen(kSecond, port);
    server.listen(kThird, port);
    HttpClient client = racingWith({"127.0.0.2", "127.0.0.3"});

    const HttpResponse response = test::await(client.request("/ping"));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(server.connectionCount(kFirst, port), 1);
    EXPECT_EQ(server.connectionCount(kSecond, port), 0);
    EXPECT_EQ(server.connectionCount(kThird, port), 0);
    EXPECT_EQ(clock->pendingTimers(), 0u) << "a timer of the race outlived it";

    // The race's second "begin" repeats the first exactly, so the log folds it and
    // reports it as a repeat when the connection succeeds.
    const std::vector<std::string> lines = traceLines();
    ASSERT_EQ(lines.size(), 2u);
    // The id is read from the first line instead of being assumed, and the second line must then
    // carry the same one.
    const std::string id = QRegularExpression(QStringLiteral("^Control plane socket id=(\\d+) "))
                               .match(QString::fromStdString(lines[0]))
                               .captured(1)
                               .toStdString();
    EXPECT_EQ(lines[0], "Control plane socket id=" + id + " stage=domainDnsTcpTls outcome=begin elapsedMs=0 error=none  ");
    EXPECT_EQ(lines[1], "Control plane socket id=" + id +
                            " stage=domainDnsTcpTls outcome=success elapsedMs=0 error=none remoteHash=" +
                            p2pDiagnosticHash("127.0.0.1") + "  inCachedBypassSet=false");
    EXPECT_TRUE(logged("VPN repeat summary family=controlSocket stage=domainDnsTcpTls outcome=begin error=none "
                       "suppressedCount=1 "));

    // The winner was new: first in the known addresses, stored, reported.
    EXPECT_EQ(routing.known.serverIps, (std::vector<std::string>{"127.0.0.1"}));
    EXPECT_EQ(routing.known.lastServerIp, "127.0.0.1");
    EXPECT_EQ(store.stored, (std::vector<std::string>{"127.0.0.1"}));
    EXPECT_TRUE(logged("addressCacheUpdated"));

    // A second race within 30 s writes no trace; the known winner changes nothing.
    const std::size_t saves = store.saves.size();
    // Cleared so that the checks below see only what the second request wrote.
    log.records.clear();
    EXPECT_EQ(test::await(client.request("/ping")).statusCode, 200);
    EXPECT_TRUE(traceLines().empty());
    EXPECT_EQ(store.saves.size(), saves);
    EXPECT_FALSE(logged("addressCacheUpdated"));
    EXPECT_EQ(routing.known.serverIps, (std::vector<std::string>{"127.0.0.1"}));
}

TEST_F(ControlPlaneRace, FailedNameStartsThePinnedAttemptsAtOnceAndTheFirstReadyCarriesTheRequest) {
    server.script("/ping", ScriptedReply{});
    server.listen(kSecond, port);
    MuteListener loser(kThird, port);
    HttpClient client = racingWith({"127.0.0.2", "127.0.0.3"});

    // The clock never moves: only the failure by host name can start the pinned attempts.
    const HttpResponse response = test::await(client.request("/ping"));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(server.connectionCount(kSecond, port), 1);  // the race's socket carried the request
    EXPECT_EQ(server.requests().size(), 1u);
    // The response can arrive before the loser's close is noticed, so the event loop has to run on
    // until it is.
    ASSERT_TRUE(test::runUntil([&] { return loser.accepted == 1 && loser.closedByClient == 1; }));
    EXPECT_EQ(timersLeft(), 0u);
    // Repeated "begin" lines are folded by the log and reported as repeats.
    EXPECT_EQ(traceCourse(), (std::vector<std::string>{"domainDnsTcpTls:begin", "domainDnsTcpTls:failed",
                                                        "cachedConnect:begin", "cachedConnect:success"}));
    const std::vector<std::string> lines = traceLines();
    ASSERT_EQ(lines.size(), 4u);
    // A refused connection is traced under this general code, with no remote hash, since no
    // address was tied to the attempt.
    EXPECT_NE(lines[1].find(" error=SOCKET_UNKNOWN  "), std::string::npos) << lines[1];
    EXPECT_NE(lines[3].find(" remoteHash=" + p2pDiagnosticHash("127.0.0.2") + "  inCachedBypassSet=true"),
              std::string::npos)
        << lines[3];
    EXPECT_TRUE(logged("VPN repeat summary family=controlSocket stage=domainDnsTcpTls outcome=begin error=none "
                       "suppressedCount=1 "));
    // Three equal "begin" lines were written for this stage: one is in the course above and two
    // are counted here.
    EXPECT_TRUE(logged("VPN repeat summary family=controlSocket stage=cachedConnect outcome=begin error=none "
                       "suppressedCount=2 "));
    EXPECT_TRUE(test::runUntil([&] { return logged("dnsConnectionFailed"); }));
}

TEST_F(ControlPlaneRace, CachedAddressThatNeverCompletesTlsTimesOutAfterTwoSeconds) {
    MuteListener silent(kSecond, port);
    ConnectionTask race = racer->startControlPlaneConnection(
        uri(), {"127.0.0.2"}, ControlPlaneConnectionTrace::sampled());
    // The clock may move only once the attempt is under way; advanced earlier, the time would pass
    // before the attempt's limit began to count.
    ASSERT_TRUE(test::runUntil([&] { return silent.heardFromClient; }));  // TLS under way
    // Stops at 1999 ms, with the race still open; the next millisecond reaches the limit.
    clock->advance(ControlPlaneHttpClientAdapter::kCachedAttemptLimit - 1ms);
    EXPECT_FALSE(race.socket.isCompleted());
    clock->advance(1ms);
    ASSERT_TRUE(test::runUntilComplete(race.socket));
    try {
        race.socket.result();
        ADD_FAILURE() << "the race was won";
    } catch (const ConnectFailure& failure) {
        // The reason given is that of the cached attempt, not the earlier refusal of the name.
        EXPECT_STREQ(failure.what(),
                     "Unable to connect to control plane localhost through DNS or cached addresses: "
                     "Cached connection timed out");
    }
    // Timing out must also close the socket, which the listener learns only through the event
    // loop.
    ASSERT_TRUE(test::runUntil([&] { return silent.closedByClient == 1; }));
    EXPECT_EQ(timersLeft(), 0u);
    const std::vector<std::string> lines = traceLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" stage=cachedConnect outcome=failed elapsedMs=2000 error=TIMEOUT remoteHash=" +
                                p2pDiagnosticHash("127.0.0.2") + "  "),
              std::string::npos)
        << lines.back();
}

TEST_F(ControlPlaneRace, NoCachedAddressMeansTheFailureByHostNameEndsTheRace) {
    // A null trace is allowed: the race then runs without writing trace lines.
    const auto race = racer->startControlPlaneConnection(uri(), {}, nullptr);
    ASSERT_TRUE(test::runUntilComplete(race.socket));
    try {
        race.socket.result();
        ADD_FAILURE() << "the race was won";
    } catch (const ConnectFailure& failure) {
        // Only the beginning is compared, because the rest is the socket's own error text.
        EXPECT_EQ(std::string(failure.what())
                      .rfind("Unable to connect to control plane localhost through DNS or cached addresses: ", 0),
                  0u)
            << failure.what();
        // The connection was refused before any handshake, so it must not be reported as a TLS
        // failure.
        EXPECT_FALSE(failure.isTls());
    }
    EXPECT_EQ(timersLeft(), 0u);
}

TEST_F(ControlPlaneRace, CancellingTheRaceClosesEveryAttemptAndDialsFourAddressesAtMost) {
    MuteListener byName(kFirst, port);
    std::vector<std::unique_ptr<MuteListener>> pinned;
    std::vector<std::string> addresses;
    for (int last = 2; last <= 6; ++last) {
        addresses.push_back("127.0.0." + std::to_string(last));
        // Held by pointer because the listener's handlers capture its this pointer, so it must not
        // move when the vector grows.
        pinned.push_back(std::make_unique<MuteListener>(QHostAddress(QString::fromStdString(addresses.back())), port));
    }
    ConnectionTask race = racer->startControlPlaneConnection(
        uri(), addresses, ControlPlaneConnectionTrace::sampled());
    ASSERT_TRUE(test::runUntil([&] { return byName.heardFromClient; }));
    // The name is connected but not finished, and within the head start no cached address may be
    // tried yet.
    EXPECT_EQ(pinned[0]->accepted, 0);
    clock->advance(ControlPlaneHttpClientAdapter::kDomainHeadStart);  // the head start is over
    // Waits until four handshakes have begun, so that the cancellation meets attempts in progress
    // and not ones still to start.
    ASSERT_TRUE(test::runUntil([&] {
        return std::all_of(pinned.begin(), pinned.begin() + 4, [](const auto& p) { return p->heardFromClient; });
    }));
    race.cancel();
    ASSERT_TRUE(test::runUntilComplete(race.socket));
    try {
        race.socket.result();
        ADD_FAILURE() << "the race was won";
    } catch (const ConnectFailure& failure) {
        EXPECT_STREQ(failure.what(), "Control plane connection cancelled");
    }
    // Five connections have to close: the one by name and the four pinned ones.
    ASSERT_TRUE(test::runUntil([&] {
        return byName.closedByClient == 1 &&
               std::all_of(pinned.begin(), pinned.begin() + 4, [](const auto& p) { return p->closedByClient == 1; });
    }));
    EXPECT_EQ(pinned[4]->accepted, 0);
    EXPECT_EQ(timersLeft(), 0u);
    EXPECT_EQ(traceCourse().back(), "cachedConnect:callerCancelled");
}

TEST_F(ControlPlaneRace, ARaceWhoseOwnerWentEndsCancelledAtItsNextStepAndReachesNothingOfIt) {
    MuteListener byName(kFirst, port);
    server.script("/ping", ScriptedReply{});
    server.listen(kSecond, port);
    // Separate routing and lifetime objects on the heap, so that the test can destroy them in
    // mid-race while the adapter still exists.
    auto owned = std::make_unique<test::ApiRouting>(store, names);
    auto lifetime = std::make_unique<base::Lifetime>();
    ControlPlaneHttpClientAdapter adapter(owned->bypass, owned->known, lifetime->watch());
    ConnectionTask race =
        adapter.startControlPlaneConnection(uri(), {"127.0.0.2"}, ControlPlaneConnectionTrace::sampled());
    ASSERT_TRUE(test::runUntil([&] { return byName.heardFromClient; }));

    // The lifetime goes first: by the time the routing is destroyed, the race can already tell
    // that its owner is gone.
    lifetime.reset();
    owned.reset();
    clock->advance(ControlPlaneHttpClientAdapter::kDomainHeadStart);  // the known addresses' turn
    ASSERT_TRUE(test::runUntilComplete(race.socket));
    try {
        race.socket.result();
        ADD_FAILURE() << "the race was won";
    } catch (const ConnectFailure& failure) {
        EXPECT_STREQ(failure.what(), "Control plane connection cancelled: its owner has gone");
    }
    EXPECT_EQ(server.connectionCount(kSecond, port), 0) << "no known address is dialled for a gone owner";
    // The attempt by name was already open and has to be closed as well.
    ASSERT_TRUE(test::runUntil([&] { return byName.closedByClient == 1; }));
    EXPECT_EQ(timersLeft(), 0u);
}

TEST_F(ControlPlaneRace, PinnedAttemptDoesTlsWithTheUrisHostAndReportsItsStageWhenCancelled) {
    server.listen(kSecond, port);
    const ConnectionTask ready = ControlPlaneHttpClientAdapter::_startPinnedConnect("127.0.0.2", uri());
    ASSERT_TRUE(test::runUntilComplete(ready.socket));
    EXPECT_TRUE(test::await(ready.socket)->isEncrypted());

    // Same address and server, but a host the certificate does not carry. The handshake must fail,
    // or a cached address could answer for any name.
    const QUrl elsewhere(QString::fromStdString("https://elsewhere.invalid:" + std::to_string(port) + "/"));
    const ConnectionTask mismatch = ControlPlaneHttpClientAdapter::_startPinnedConnect("127.0.0.2", elsewhere);
    ASSERT_TRUE(test::runUntilComplete(mismatch.socket));
    try {
        mismatch.socket.result();
        ADD_FAILURE() << "a certificate for another name was accepted";
    } catch (const ConnectFailure& failure) {
        EXPECT_TRUE(failure.isTls()) << failure.what();
    }

    MuteListener mute(kThird, port);
    const ConnectionTask early = ControlPlaneHttpClientAdapter::_startPinnedConnect("127.0.0.3", uri());
    // Cancelled before the event loop has run, so the attempt is still connecting and reports the
    // TCP stage.
    early.cancel();
    const ConnectionTask late = ControlPlaneHttpClientAdapter::_startPinnedConnect("127.0.0.3", uri());
    // Bytes from the client show that the handshake has begun, so the next cancellation reports
    // the TLS stage.
    ASSERT_TRUE(test::runUntil([&] { return mute.heardFromClient; }));
    late.cancel();
    for (const auto& [task, text] : {std::pair{early, "Cached connection cancelled"}, {late, "Cached TLS cancelled"}}) {
        ASSERT_TRUE(test::runUntilComplete(task.socket));
        try {
            task.socket.result();
            ADD_FAILURE() << text;
        } catch (const ConnectFailure& failure) {
            EXPECT_STREQ(failure.what(), text);
        }
    }
}

TEST_F(ControlPlaneRace, MaintenanceUrisGoDirectWhateverTheProxyAndOthersThroughIt) {
    test::ScopedEnvironment environment;
    ConnectProxyStandin proxy;
    // Any connection that goes through the proxy leaves a CONNECT line there, so an empty list
    // means the request went direct.
    environment.set("https_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(proxy.listen()));
    environment.set("no_proxy", std::nullopt);
    environment.set("NO_PROXY", std::nullopt);
    server.script("/ping", ScriptedReply{});
    server.listen(kFirst, port);
    ControlPlaneStandin other(sharedTestAuthority(), {.hostNames = {"127.0.0.1"}, .checkRequests = false});
    other.script("/other", ScriptedReply{});
    const quint16 otherPort = other.listen(kFirst);
    HttpClient client = controlPlaneClient();

    EXPECT_EQ(test::await(client.request(uri().toString().toStdString())).statusCode, 200);
    EXPECT_TRUE(proxy.requestLines().empty());

    // The update-metadata host too.
    DeploymentSettings::install(withHosts("api-release.test.invalid", "localhost:" + std::to_string(port)));
    // The first request's winner may be recorded here, so the list is emptied before checking that
    // a metadata request adds nothing.
    routing.known.serverIps.clear();
    EXPECT_EQ(test::await(client.request(uri().toString().toStdString())).statusCode, 200);
    EXPECT_TRUE(proxy.requestLines().empty());
    EXPECT_TRUE(routing.known.serverIps.empty()) << "a metadata winner is no API address";

    const std::string elsewhere = "https://127.0.0.1:" + std::to_string(otherPort) + "/other";
    EXPECT_EQ(test::await(client.request(elsewhere)).statusCode, 200);
    // One CONNECT line in all: the two maintenance requests before it left none.
    EXPECT_EQ(proxy.requestLines(),
              (std::vector<std::string>{"CONNECT 127.0.0.1:" + std::to_string(otherPort) + " HTTP/1.1"}));
}

TEST(ControlPlaneConnectionTrace, SamplesOneTraceIn30Seconds) {
    base::ScopedFakeClock clock;
    ControlPlaneConnectionTrace::_resetSampling();
    const auto first = ControlPlaneConnectionTrace::sampled();
    ASSERT_TRUE(first);
    // A refused sample is a null pointer, which callers hand on as a race without a trace.
    EXPECT_FALSE(ControlPlaneConnectionTrace::sampled());
    // One millisecond short of the interval is still refused; the full interval, counted from the
    // first trace, is enough.
    clock->advance(ControlPlaneConnectionTrace::kSamplingInterval - 1ms);
    EXPECT_FALSE(ControlPlaneConnectionTrace::sampled());
    clock->advance(1ms);
    const auto next = ControlPlaneConnectionTrace::sampled();
    ASSERT_TRUE(next);
    // The two refusals in between used up no id.
    EXPECT_EQ(next->id(), first->id() + 1);
}

TEST(ControlPlaneConnectionTrace, WritesItsLinesUntilClosed) {
    base::ScopedFakeClock clock;
    logan_test::LoganCapture log;
    // Made directly, so sampling plays no part; elapsed times count from here.
    ControlPlaneConnectionTrace trace;
    const std::string prefix = "Control plane socket id=" + std::to_string(trace.id());
    clock->advance(12ms);
    trace.stage("cachedConnect");
    trace.event("failed", std::make_exception_ptr(ConnectFailure("refused", false)), std::string("203.0.113.5"));
    trace.event("success", nullptr, std::string("203.0.113.5"), true);
    // The clock goes from 12 to 3012 ms, yet the pending line reads 3000: its timer counts from
    // the trace's construction, not from the last stage, and fires on the way.
    clock->advance(ControlPlaneConnectionTrace::kPendingAfter);
    trace.close();
    // After close an event writes nothing, and advancing the clock once more shows that no timer
    // is left to add a line.
    trace.event("success");
    clock->advance(ControlPlaneConnectionTrace::kPendingAfter);

    const std::string hash = p2pDiagnosticHash("203.0.113.5");
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                         prefix + " stage=cachedConnect outcome=begin elapsedMs=12 error=none  ",
                         prefix + " stage=cachedConnect outcome=failed elapsedMs=12 error=SOCKET_UNKNOWN remoteHash=" +
                             hash + "  ",
                         prefix + " stage=cachedConnect outcome=success elapsedMs=12 error=none remoteHash=" + hash +
                             "  inCachedBypassSet=true",
                         prefix + " stage=cachedConnect outcome=pending elapsedMs=3000 error=none  ",
                     }));
    ASSERT_FALSE(log.records.empty());
    EXPECT_EQ(log.records[0].type, LoganLogType::code);
    EXPECT_EQ(clock->pendingTimers(), 0u);
}

TEST(ControlPlaneAddresses, OnlyANewWorkingAddressIsRecorded) {
    test::ScopedDeployment deployment;  // release fallback 198.51.100.1
    test::FakeAddressStore store;
    store.stored = {"203.0.113.1"};
    test::UnknownNames names;
    test::ApiRouting routing{store, names};
    const base::Lifetime owner;
    ControlPlaneHttpClientAdapter adapter(routing.bypass, routing.known, owner.watch());
    routing.known.serverIps = {"203.0.113.2"};
    logan_test::LoganCapture log;

    // Four ways to change nothing: text that is no address, an address already stored, one already
    // known in memory, and the release fallback.
    for (const char* unchanged : {"not-an-ip", "203.0.113.1", "203.0.113.2", "198.51.100.1"}) {
        adapter._recordSuccessfulIp(unchanged);
    }
    EXPECT_EQ(routing.known.serverIps, (std::vector<std::string>{"203.0.113.2"}));
    EXPECT_TRUE(store.saves.empty());
    EXPECT_TRUE(log.records.empty());

    adapter._recordSuccessfulIp("2001:db8::7");
    EXPECT_EQ(routing.known.serverIps, (std::vector<std::string>{"2001:db8::7", "203.0.113.2"}));
    EXPECT_EQ(routing.known.lastServerIp, "2001:db8::7");
    EXPECT_EQ(store.stored, (std::vector<std::string>{"2001:db8::7", "203.0.113.1"}));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find("addressCacheUpdated"), std::string::npos);
}

// The whole road of a control-plane call when its connect time-out ends the race.
class ControlPlaneCallRace : public control_plane_test::ControlPlaneFixture {};

TEST_F(ControlPlaneCallRace, ConnectTimeoutCancelsTheRace) {
    // The fixture's members are already built when the fake clock takes over; only what the test
    // starts from here on runs on it.
    base::ScopedFakeClock clock;
    ControlPlaneConnectionTrace::_resetSampling();
    ControlPlaneStandin mute(sharedTestAuthority(), {});
    // Port 0 lets the system choose a free one. The server accepts the connection but stays silent
    // before TLS, so the race cannot be won.
    const quint16 mutePort = mute.listen(kFirst, 0, ListenMode::silentBeforeTls);
    // Starts from the fixture's settings to keep its signing key and changes only the main
    // region's host. The fixture's destructor restores what was there before both.
    DeploymentSettings settings = DeploymentSettings::current();
    settings.regions[tolvarRegionIndex(TolvarRegionTool::defautMainRegion())].host =
        "localhost:" + std::to_string(mutePort);
    DeploymentSettings::install(settings);

    auto call = client.send<base::Json>({.path = "/inc/m-lumvale/p/x", .timeoutMs = 1000});
    // Time moves only once the connection is open, so the time-out meets a race already in
    // progress.
    ASSERT_TRUE(test::runUntil([&] { return mute.connectionCount(kFirst, mutePort) == 1; }));
    clock->advance(1000ms);
    // The text comes from EnglishTexts, under base_connectTimeout.
    EXPECT_EQ(test::await(call).msg, "Connect Timeout");
    std::vector<std::string> outcomes;
    for (const std::string& message : log.messages()) {
        if (message.rfind("Control plane socket ", 0) == 0) outcomes.push_back(message);
    }
    ASSERT_FALSE(outcomes.empty());
    // The last trace line has to be the cancellation, at the very millisecond of the call's
    // time-out: the race ended with the call and did not go on behind it.
    EXPECT_NE(outcomes.back().find(" outcome=callerCancelled elapsedMs=1000 "), std::string::npos) << outcomes.back();
    EXPECT_EQ(clock->pendingTimers(), 0u);
}

}  // namespace
