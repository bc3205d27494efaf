#include "app/network/_models/network_connect_info_m.h"
#include "standins/data_plane/uapi_client.h"
#include "tests/support/built_programs.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/device_log_request.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

namespace test {
namespace {

using lumvale::standin::DataPlaneRun;
using lumvale::standin::DevicePeer;
using lumvale::standin::ScopedNamespaceEntry;

using DataPlane = DataPlaneFixture;
using namespace std::string_literals;

// The DNS answer code a server gives when it refuses a query.
constexpr int kRefused = 5;
// How long the system's resolver waits for a server's answer before it gives
// up on the server (RES_TIMEOUT).
constexpr timeval kResolverTimeout{5, 0};

// The answer code of `server`'s reply to one query of its own for
// "gateway.lan" (id "lv", recursion desired, type A), sent over UDP from the
// calling thread's namespace; none when no reply to it came within the
// resolver's time-out.
std::optional<int> answerCodeFrom(const char* server) {
    const std::string query = "lv\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x07gateway\x03lan\x00\x00\x01\x00\x01"s;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kResolverTimeout, sizeof kResolverTimeout);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(53);
    inet_pton(AF_INET, server, &target.sin_addr);
    char reply[512];
    ssize_t received = -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
        send(fd, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size())) {
        received = recv(fd, reply, sizeof reply, 0);
    }
    close(fd);
    // A reply to this query: its id, with the response bit set.
    if (received < 4 || reply[0] != query[0] || reply[1] != query[1] || (reply[2] & 0x80) == 0) return std::nullopt;
    return reply[3] & 0x0F;
}

TEST_F(DataPlane, CarriesTheClientsTrafficToTheDevicesServicesThroughTheTunnel) {
    start(startText());
    const std::int64_t rxBefore = counter(device->getText(), "rx_bytes");
    Exchange tunnelled;
    Exchange underlay;
    {
        ScopedNamespaceEntry inClient(run->client().name());
        tunnelled = requestLog(lumvale::standin::DevicePeer::kTunnelAddress);
        underlay = requestLog(lumvale::standin::DataPlaneRun::kDeviceDirect);
    }
    EXPECT_TRUE(tunnelled.answer.starts_with("HTTP/1.1 200")) << tunnelled.answer;
    EXPECT_EQ(underlay.connectErrno, ECONNREFUSED);
    EXPECT_GT(counter(device->getText(), "rx_bytes"), rxBefore);
    EXPECT_EQ(lumvale::standin::runCommand({"ip", "netns", "exec", run->client().name(), "ping", "-c", "1", "-W",
                                            "5", lumvale::standin::DevicePeer::kTunnelAddress})
                  .exitCode,
              0);
    EXPECT_NE(counter(engine->runtimeConfigurationText(), "last_handshake_time_sec"), 0);
}

// The tunnel names the network's DNS server as the client namespace's
// resolver and, as the client does, routes it into the tunnel. Inside, the
// system's resolver reads that as `ip netns exec` shows it, and the device
// refuses a name at once: its REFUSED answer comes back, so nothing waits out
// a resolver's time-out. The rest of the machine never sees the namespace's
// resolver file.
TEST_F(DataPlane, TheTunnelsDnsServerRefusesANameAtOnce) {
    start(startText(std::string(DevicePeer::kTunnelNetwork) + ", " + InMemoryControlPlane::kTunnelDns + "/32"));
    const auto refusedSoFar = [&] {
        int refused = 0;
        device->services([&](DevicePeer::Services& services) { refused = services.dns.refused(); });
        return refused;
    };
    const std::string machineResolver = fileText("/etc/resolv.conf");
    std::string seenInside;
    int failure = 0;
    addrinfo* found = nullptr;
    int refusedForTheLookup = 0;
    std::optional<int> answerCode;
    {
        ScopedNamespaceEntry inClient(run->client().name());
        seenInside = fileText("/etc/resolv.conf");
        const addrinfo hints{.ai_family = AF_INET, .ai_socktype = SOCK_DGRAM};
        failure = getaddrinfo("gateway.lan", nullptr, &hints, &found);
        refusedForTheLookup = refusedSoFar();
        answerCode = answerCodeFrom(InMemoryControlPlane::kTunnelDns);
    }
    if (found != nullptr) freeaddrinfo(found);
    EXPECT_EQ(seenInside, "nameserver " + std::string(InMemoryControlPlane::kTunnelDns) + "\n");
    EXPECT_EQ(fileText("/etc/resolv.conf"), machineResolver);
    EXPECT_NE(failure, 0);
    EXPECT_GT(refusedForTheLookup, 0) << "the device refused the lookup's query";
    EXPECT_EQ(answerCode, kRefused) << "the device's answer to a query of the client";
}

// The obfuscation keys stay in the model, every one; the real engine gets the plain
// WireGuard part of the start text, exactly.
TEST_F(DataPlane, StartsTheRealEngineWithTheWireGuardSubsetOnly) {
    start(startText(lumvale::standin::DevicePeer::kTunnelNetwork,
                    "Jc = 4\nJmin = 40\nJmax = 70\nS1 = 0\nS2 = 15\nH1 = 1\nH2 = 2\nH3 = 3\nH4 = 4\n"
                    "FirewallBypass = udp/198.18.0.2:51820\n"));
    const std::vector<std::pair<std::string, std::string>> obfuscation{
        {"Jc", "4"}, {"Jmin", "40"}, {"Jmax", "70"}, {"S1", "0"}, {"S2", "15"}, {"H1", "1"},
        {"H2", "2"}, {"H3", "3"}, {"H4", "4"}, {"FirewallBypass", "udp/198.18.0.2:51820"}};
    const auto model = engine->interfaceEntries();
    for (const auto& entry : obfuscation) {
        EXPECT_NE(std::find(model.begin(), model.end(), entry), model.end()) << entry.first;
    }
    const std::string real = lumvale::standin::uapiGet(tunnel->socketPath());
    for (const char* key : {"jc=", "jmin=", "jmax=", "s1=", "s2=", "h1=", "h2=", "h3=", "h4=", "allow_roaming="}) {
        EXPECT_EQ(real.find(std::string("\n") + key), std::string::npos) << key;
    }
    EXPECT_NE(real.find("public_key=" + device->keys().publicHex + "\n"), std::string::npos) << real;
    EXPECT_NE(real.find("endpoint=" + relay->endpoint() + "\n"), std::string::npos) << real;
    EXPECT_NE(real.find("persistent_keepalive_interval=25\n"), std::string::npos) << real;
    EXPECT_NE(real.find("allowed_ip=10.77.0.0/24\n"), std::string::npos) << real;
    EXPECT_NE(real.find("errno=0"), std::string::npos);
}

// A network as the control-plane stand-in hands it out: the text the client
// renders from it starts a tunnel that reaches the device at the target.
TEST_F(DataPlane, ControlPlaneNetworkTunnelsToItsTarget) {
    const auto info =
        lumvale::NetworkConnectInfoM::fromJson(InMemoryControlPlane::connectInfo(network("net-dp", "Lab")));
    ASSERT_TRUE(info.netConfig && info.connectionInfo && !info.connectionInfo->connection.empty());
    start(info.netConfig->awgGoConfig());
    const std::string target = info.connectionInfo->connection.front().target.value_or("");
    EXPECT_EQ(target, lumvale::standin::DevicePeer::kTunnelAddress);
    ScopedNamespaceEntry inClient(run->client().name());
    EXPECT_TRUE(requestLog(target.c_str()).answer.starts_with("HTTP/1.1 200"));
}

// A client started in the client namespace is told its name, which goes into
// paths and command lines: only a live run's client namespace passes.
TEST_F(DataPlane, NamesOnlyALiveRunsClientNamespaceToAClient) {
    const lumvale::standin::ClientSide side = DataPlaneRun::clientSideOf(run->client().name());
    EXPECT_EQ(side.namespaceName, run->client().name());
    EXPECT_EQ(side.interfacePrefix, run->clientSide().interfacePrefix);
    EXPECT_EQ(side.logFolder, run->logFolder());
    const std::string prefix = std::string(DataPlaneRun::kNamePrefix) + "-c-";
    for (const std::string& name : {std::string("../../etc"), run->client().name() + "/../../etc", run->device().name(),
                                    prefix, prefix + "abcdef0", prefix + "ABC", prefix + "0"}) {
        EXPECT_THROW(DataPlaneRun::clientSideOf(name), std::runtime_error) << name;
    }
}

// Whatever TMPDIR a process has, it judges a run by the record the run keeps where its
// namespaces are: a test command started beside the run with another TMPDIR sees it live.
TEST_F(DataPlane, EveryProcessJudgesARunByOneRecordWhateverItsTmpdir) {
    const QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const std::string tag = run->client().name().substr(std::string(DataPlaneRun::kNamePrefix).size() + 3);
    const lumvale::standin::CommandResult judged = lumvale::standin::runCommand(
        {"env", "TMPDIR=" + other.path().toStdString(), dataPlaneStandin().toStdString(), "--judge-run", tag});
    EXPECT_EQ(judged.output, "live " + std::to_string(getpid()) + "\n");
    EXPECT_EQ(judged.exitCode, 0);
}

struct PathCase {
    const char* name;
    bool direct;  // the client's peer is the device's direct identity, straight; else its cloud one, through the relay
};

class DataPlanePaths : public DataPlaneFixture, public ::testing::WithParamInterface<PathCase> {};

// Each identity of the device answers on its own way: the cloud one only
// through the relay's forwarder, the direct one only over the direct link, and
// the device's answers go back the way the client's packets came.
TEST_P(DataPlanePaths, CarryTheTrafficOnlyTheWayOfTheirIdentity) {
    const bool direct = GetParam().direct;
    std::string text = startText();
    if (direct) {
        text.replace(text.find(device->keys().publicBase64), device->keys().publicBase64.size(),
                     device->directKeys().publicBase64);
        text.replace(text.find(relay->endpoint()), relay->endpoint().size(), device->directEndpoint());
    }
    start(text);
    const std::int64_t carriedBefore = relay->carriedBytes();
    Exchange exchange;
    {
        ScopedNamespaceEntry inClient(run->client().name());
        exchange = requestLog(lumvale::standin::DevicePeer::kTunnelAddress);
    }
    EXPECT_TRUE(exchange.answer.starts_with("HTTP/1.1 200")) << exchange.answer;
    const std::int64_t carried = relay->carriedBytes() - carriedBefore;
    const std::int64_t directReceived = counter(device->directText(), "rx_bytes");
    const std::int64_t cloudReceived = counter(device->getText(), "rx_bytes");
    if (direct) {
        EXPECT_EQ(carried, 0);
        EXPECT_EQ(cloudReceived, 0);
        EXPECT_GE(directReceived, static_cast<std::int64_t>(exchange.sent));
    } else {
        EXPECT_GE(carried, static_cast<std::int64_t>(exchange.sent + exchange.answer.size()));
        EXPECT_EQ(directReceived, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(CloudAndDirect, DataPlanePaths,
                         ::testing::Values(PathCase{"ThroughTheRelay", false}, PathCase{"Straight", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RouteCase {
    const char* name;
    std::string allowedIps;
    std::string routes;  // the interface's routes as `ip route show dev` lists them
};

class DataPlaneRoutes : public DataPlaneFixture, public ::testing::WithParamInterface<RouteCase> {};

// The routing table holds exactly the model's allowed IPs; a default route
// through the tunnel never captures the tunnel's own packets, so traffic flows.
TEST_P(DataPlaneRoutes, RouteExactlyTheAllowedIpsAndKeepTheTunnelsOwnPath) {
    start(startText(GetParam().allowedIps));
    const std::string routes = lumvale::standin::runChecked(
        {"ip", "-n", run->client().name(), "-4", "route", "show", "dev", tunnel->interfaceName()});
    EXPECT_EQ(routes, GetParam().routes);
    ScopedNamespaceEntry inClient(run->client().name());
    EXPECT_TRUE(requestLog(lumvale::standin::DevicePeer::kTunnelAddress).answer.starts_with("HTTP/1.1 200"));
}

INSTANTIATE_TEST_SUITE_P(AccessModes, DataPlaneRoutes,
                         ::testing::Values(RouteCase{"NetworkOnly", "10.77.0.0/24",
                                                     "10.77.0.0/24 scope link \n"},
                                           RouteCase{"FullAccess", "0.0.0.0/0",
                                                     "default scope link \n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
