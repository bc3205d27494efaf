#include "standins/data_plane/uapi_client.h"
#include "tests/support/data_plane_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>

namespace test {
namespace {

using lumvale::standin::ScopedNamespaceEntry;

struct Exchange {
    int connectErrno = 0;
    std::string answer;
};

// A "/log" request from the calling thread's namespace, read to the end of the header.
Exchange requestLog(const char* address) {
    Exchange exchange;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(7890);
    inet_pton(AF_INET, address, &target.sin_addr);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        exchange.connectErrno = errno;
        close(fd);
        return exchange;
    }
    const std::string request = "GET /log HTTP/1.1\r\nHost: device\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    ssize_t n = 0;
    while (exchange.answer.find("\r\n\r\n") == std::string::npos && (n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        exchange.answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return exchange;
}

std::int64_t counter(const std::string& getText, const std::string& key) {
    const auto at = getText.find(key + "=");
    std::int64_t value = 0;
    if (at != std::string::npos) std::from_chars(getText.data() + at + key.size() + 1, getText.data() + getText.size(), value);
    return value;
}

using DataPlane = DataPlaneFixture;

TEST_F(DataPlane, CarriesTheClientsTrafficToTheDevicesServicesThroughTheTunnel) {
    start(startText());
    const std::int64_t rxBefore = counter(device->getText(), "rx_bytes");
    Exchange tunnelled;
    Exchange underlay;
    {
        ScopedNamespaceEntry inClient(run->client().name());
        tunnelled = requestLog(lumvale::standin::DevicePeer::kTunnelAddress);
        underlay = requestLog(lumvale::standin::DataPlaneRun::kDeviceUnderlay);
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

}  // namespace
}  // namespace test
