// The Windows owner lookup of engine streams, on real loopback sockets; run under Wine.
#include "app/awg/p2p/grpc/win32/windows_stream_owner_lookup.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// A listening socket and one accepted connection to it, all on 127.0.0.1.
class LoopbackConnectionFixture : public testing::Test {
protected:
    // A failed ASSERT leaves SetUp at once, but googletest still runs TearDown. The handles
    // therefore start as INVALID_SOCKET, which marks those that were never opened.
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, so the system picks a free one; portOf reads it back after
        // listen.
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        serverPort = portOf(listener);
        client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        address.sin_port = htons(static_cast<u_short>(serverPort));
        // The blocking connect returns before accept is called, because the system completes the
        // handshake for a socket in the listener's backlog. One thread can thus play both ends.
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        accepted = accept(listener, nullptr, nullptr);
        ASSERT_NE(accepted, INVALID_SOCKET);
        // The client was never bound, so it has a local port only after connect.
        clientPort = portOf(client);
    }
    void TearDown() override {
        for (SOCKET s : {accepted, client, listener}) {
            if (s != INVALID_SOCKET) closesocket(s);
        }
        // Comes last, since closesocket needs Winsock still started.
        WSACleanup();
    }

    // Gives the local port in host order, or 0 if getsockname fails, because the address starts
    // zeroed.
    static int portOf(SOCKET s) {
        sockaddr_in bound{};
        int length = sizeof bound;
        getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
        return ntohs(bound.sin_port);
    }

    SOCKET listener = INVALID_SOCKET;
    SOCKET client = INVALID_SOCKET;
    SOCKET accepted = INVALID_SOCKET;
    int serverPort = 0;
    int clientPort = 0;
};

TEST_F(LoopbackConnectionFixture, FindsTheClientEndOfTheConnection) {
    // Client port first, then server port; the LoopbackConnection below takes the server port
    // first.
    const auto pid = WindowsStreamOwnerLookup::loopbackSocketProcess(clientPort, serverPort);
    ASSERT_TRUE(pid.has_value());
    // Windows names this process; Wine fills no owning process in (0, the
    // idle process, whose token cannot be read: never trusted).
    EXPECT_TRUE(*pid == GetCurrentProcessId() || *pid == 0) << *pid;
    const auto owner = WindowsStreamOwnerLookup().ownerOf(LoopbackConnection{serverPort, clientPort});
    ASSERT_TRUE(owner.has_value());
    // Ties trust to the process found: our own pid is trusted, while pid 0 still gives an owner
    // but an untrusted one.
    EXPECT_EQ(owner->trusted, *pid != 0);
}

TEST(WindowsStreamOwnerLookup, TrustsTheAccountThisProcessRunsAs) {
    const StreamOwner owner = WindowsStreamOwnerLookup().ownerForProcess(GetCurrentProcessId());
    EXPECT_TRUE(owner.trusted);
    // rfind with start position 0 can match only at the beginning, so this checks the prefix of
    // the account's SID text.
    EXPECT_EQ(owner.account.rfind("S-1-", 0), 0u) << owner.account;
}

TEST_F(LoopbackConnectionFixture, FindsNoOwnerForPortsOfNoConnection) {
    // The listener's port is in use, but no socket has it at both ends, so both ports must match
    // for an owner to be found.
    EXPECT_FALSE(WindowsStreamOwnerLookup().ownerOf(LoopbackConnection{serverPort, serverPort}).has_value());
}

TEST(WindowsStreamOwnerLookup, AProcessWhoseTokenCannotBeReadIsNotTrusted) {
    // No readable process is expected at this pid. An owner still comes back, named by its pid
    // since there is no account to show: 0xFFFFFFF0 is 4294967280 in decimal.
    const StreamOwner owner = WindowsStreamOwnerLookup(L"S-1-5-18").ownerForProcess(0xFFFFFFF0u);
    EXPECT_FALSE(owner.trusted);
    EXPECT_EQ(owner.account, "pid 4294967280");
}

}  // namespace
}  // namespace lumvale
