/*
 * Checks the two halves of finding who owns the client end of a loopback stream. loopbackPeerPort
 * turns a gRPC peer string into a client port, and LinuxStreamOwnerLookup finds the socket with
 * that port in a kernel socket table and judges its uid. The parsing tests run on literal peer
 * strings and on table text built by row and tableAddress, so they need no sockets. The last test
 * goes through ownerOf with a real TCP connection.
 */
#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"
#include "app/awg/p2p/grpc/stream_owner_lookup.h"
#include "tests/support/run_loop.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {
namespace {

struct PeerCase {
    std::string name;
    std::string peer;
    // Empty when the peer is not a loopback peer with a usable port.
    std::optional<int> port;
};

class LoopbackPeer : public testing::TestWithParam<PeerCase> {};

TEST_P(LoopbackPeer, GivesTheClientPortOfLoopbackPeersOnly) {
    EXPECT_EQ(loopbackPeerPort(GetParam().peer), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, LoopbackPeer,
    testing::Values(PeerCase{"Ipv4Loopback", "ipv4:127.0.0.1:50123", 50123},
                    PeerCase{"Ipv4LoopbackNet", "ipv4:127.4.5.6:1", 1},
                    PeerCase{"Ipv6Loopback", "ipv6:[::1]:65535", 65535},
                    PeerCase{"Ipv6PercentEncoded", "ipv6:%5B::1%5D:50123", 50123},
                    PeerCase{"Ipv6MappedIpv4Loopback", "ipv6:[::ffff:127.0.0.1]:4000", 4000},
                    PeerCase{"Ipv4Remote", "ipv4:10.0.0.1:50123", std::nullopt},
                    PeerCase{"Ipv6Remote", "ipv6:[fe80::1]:50123", std::nullopt},
                    PeerCase{"Ipv6MappedRemote", "ipv6:[::ffff:10.0.0.1]:4000", std::nullopt},
                    PeerCase{"Ipv6Unbracketed", "ipv6:::1:50123", std::nullopt},
                    PeerCase{"FamilyMismatch", "ipv4:[::1]:50123", std::nullopt},
                    PeerCase{"UnixSocket", "unix:/tmp/engine.sock", std::nullopt},
                    PeerCase{"PortZero", "ipv4:127.0.0.1:0", std::nullopt},
                    PeerCase{"PortAboveRange", "ipv4:127.0.0.1:65536", std::nullopt},
                    PeerCase{"PortMissing", "ipv4:127.0.0.1:", std::nullopt},
                    PeerCase{"PortSigned", "ipv4:127.0.0.1:+80", std::nullopt},
                    PeerCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<PeerCase>& info) { return info.param.name; });

// An address as the kernel's socket tables print it: each 32-bit word of the
// network-order bytes, read as a host-order number, in upper-case hex.
std::string tableAddress(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Takes four bytes a round, so the size must be a multiple of 4 or the copy would read past
    // the end.
    for (std::size_t word = 0; word < bytes.size(); word += 4) {
        std::uint32_t value = 0;
        // Copying keeps the machine's own byte order, as the kernel does. On a little-endian
        // machine 127, 0, 0, 1 becomes 0x0100007F and prints as "0100007F", the form written out
        // in the TruncatedRow case.
        std::memcpy(&value, bytes.data() + word, 4);
        // Eight digits and the terminating null.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", value);
        text += hex;
    }
    return text;
}

// Builds one table line as seen by the socket that owns it: its own address and port first, then
// the other end's. The uid is text so that a case can pass one that is not a number.
std::string row(const std::vector<std::uint8_t>& local, int localPort, const std::vector<std::uint8_t>& remote,
                int remotePort, const std::string& uid) {
    // Four hex digits and the null for each port. Ports are printed as plain numbers, not
    // word-swapped like addresses: 40000 gives "9C40" and 51000 gives "C738".
    char ports[2][5];
    std::snprintf(ports[0], sizeof ports[0], "%04X", static_cast<unsigned>(localPort));
    std::snprintf(ports[1], sizeof ports[1], "%04X", static_cast<unsigned>(remotePort));
    return "   3: " + tableAddress(local) + ":" + ports[0] + " " + tableAddress(remote) + ":" + ports[1] +
           " 01 00000000:00000000 00:00000000 00000000  " + uid + "        0 4711 1 0000 20 4 30 10 -1\n";
}

const std::vector<std::uint8_t> kLoopback4{127, 0, 0, 1};
const std::vector<std::uint8_t> kAny4{0, 0, 0, 0};
const std::vector<std::uint8_t> kRemote4{192, 0, 2, 7};
const std::vector<std::uint8_t> kMapped6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
constexpr const char* kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

struct TableCase {
    std::string name;
    std::string table;
    // Empty when no row of the table may answer.
    std::optional<uid_t> uid;
};

class SocketTable : public testing::TestWithParam<TableCase> {};

// The client socket of the connection 127.0.0.1:40000 -> 127.0.0.1:51000.
TEST_P(SocketTable, FindsTheClientEndOfTheConnection) {
    // The client port comes first here and the server port second; LoopbackConnection takes them
    // the other way round.
    EXPECT_EQ(LinuxStreamOwnerLookup::loopbackSocketUid(GetParam().table, 40000, 51000), GetParam().uid);
}

// Each connection has a row for either end, and only the one whose local port is 40000 and remote
// port 51000 is the client's. In the first case the listener and the accepted socket carry uid
// 1000, so the answer 1234 shows that the client row was chosen. Both addresses must be loopback,
// and a row that is cut short or has an unreadable uid gives no answer rather than a wrong one.
INSTANTIATE_TEST_SUITE_P(
    Tables, SocketTable,
    testing::Values(
        TableCase{"ClientRowAmongOthers",
                  kHeader + row(kLoopback4, 51000, kAny4, 0, "1000") + row(kLoopback4, 51000, kLoopback4, 40000, "1000") +
                      row(kLoopback4, 40000, kLoopback4, 51000, "1234"),
                  1234},
        TableCase{"ServerSideRowOnly", kHeader + row(kLoopback4, 51000, kLoopback4, 40000, "1000"), std::nullopt},
        TableCase{"SamePortsOffLoopback", kHeader + row(kRemote4, 40000, kLoopback4, 51000, "1234"), std::nullopt},
        TableCase{"RemoteEndOffLoopback", kHeader + row(kLoopback4, 40000, kRemote4, 51000, "1234"), std::nullopt},
        TableCase{"DualStackClient", kHeader + row(kMapped6, 40000, kMapped6, 51000, "77"), 77},
        TableCase{"TruncatedRow", std::string(kHeader) + "   3: 0100007F:9C40 0100007F:C738 01\n", std::nullopt},
        TableCase{"UidNotANumber", kHeader + row(kLoopback4, 40000, kLoopback4, 51000, "x5"), std::nullopt},
        TableCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<TableCase>& info) { return info.param.name; });

TEST(LinuxStreamOwnerLookup, TrustsThisUserRootAndTheTunnelService) {
    const uid_t self = geteuid();
    // The offsets 7 and 8 keep the service uid and the stranger's uid apart from each other and
    // from this user's.
    const uid_t service = self + 7;
    const LinuxStreamOwnerLookup lookup(service);
    EXPECT_TRUE(lookup.ownerFor(self).trusted);
    EXPECT_TRUE(lookup.ownerFor(0).trusted);
    EXPECT_TRUE(lookup.ownerFor(service).trusted);
    const StreamOwner other = lookup.ownerFor(self + 8);
    EXPECT_FALSE(other.trusted);
    EXPECT_EQ(other.account, "uid " + std::to_string(self + 8));
    // The same uid is a stranger to a lookup that was given no service uid, so its trust above
    // came from the constructor argument alone.
    EXPECT_FALSE(LinuxStreamOwnerLookup().ownerFor(service).trusted);
}

TEST(LinuxStreamOwnerLookup, FindsOurOwnUidForARealLoopbackConnection) {
    QTcpServer server;
    // Port 0 lets the system pick a free port, which serverPort() then reports.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    // The client's local port and its table row can be relied on only once the connection stands.
    // The system completes the handshake for a listening socket, so the test need not take the
    // connection from the server.
    ASSERT_TRUE(test::runUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    const LinuxStreamOwnerLookup lookup;
    // Server port first, then client port. Both sockets belong to this process, so the expected
    // uid is our own.
    const auto owner = lookup.ownerOf(LoopbackConnection{server.serverPort(), client.localPort()});
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->account, "uid " + std::to_string(geteuid()));
    EXPECT_TRUE(owner->trusted);
}

}  // namespace
}  // namespace lumvale
