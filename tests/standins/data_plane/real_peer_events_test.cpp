#include "standins/data_plane/uapi_client.h"
#include "tests/standins/data_plane/engine_stream_fixture.h"
#include "tests/support/device_log_request.h"

#include <nlohmann/json.hpp>

namespace test {
namespace {

using lumvale::GrpcConfigUpdateScope;
using lumvale::standin::DevicePeer;

class RealEngineOnTheStream : public EngineOnTheStream {
protected:
    // The bodies of the peer events the engine sent so far, in order.
    std::vector<nlohmann::json> peerEvents() const {
        std::vector<nlohmann::json> events;
        for (const lumvale::ChatMessage& message : received) {
            if (message.type != "callback") continue;
            events.push_back(nlohmann::json::parse(nlohmann::json::parse(message.json)["text"].get<std::string>()));
        }
        return events;
    }
    // Whether the engine reported a handshake of `keyHex` at `endpoint`.
    bool handshakeReported(const std::string& keyHex, const std::string& endpoint) const {
        for (const nlohmann::json& event : peerEvents()) {
            if (event.value("state", 0) == 4 && event.value("publicKey", "") == keyHex &&
                event.value("endPoint", "") == endpoint) {
                return true;
            }
        }
        return false;
    }
};

// A candidate write sends the real engine to the device's direct identity, whose
// handshake the engine reports; the route switch then moves the packets off the
// relay. Every event is of the engine's session, in increasing sequence, and
// names no role: the engine's get text does not say who began a handshake.
TEST_F(RealEngineOnTheStream, ReportsTheRealHandshakesAndSendsWhereTheWritesSay) {
    connectEngine(startText());
    EXPECT_TRUE(runUntil([&] { return handshakeReported(device->keys().publicHex, relay->endpoint()); }));
    const std::string directKey = device->directKeys().publicHex;
    const auto installed = await(client.apply(
        1, GrpcConfigUpdateScope::p2pCandidate,
        "public_key=" + directKey + "\nendpoint=" + device->directEndpoint() +
            "\npersistent_keepalive_interval=3\nallow_roaming=true\nreplace_allowed_ips=true\n"));
    ASSERT_TRUE(installed.success) << installed.errorCode << " " << installed.errorMessage;
    EXPECT_TRUE(runUntil([&] { return handshakeReported(directKey, device->directEndpoint()); }));
    const auto promoted = await(client.apply(2, GrpcConfigUpdateScope::p2pRouteSwitch,
                                             "public_key=" + device->keys().publicHex +
                                                 "\nreplace_allowed_ips=true\npublic_key=" + directKey +
                                                 "\nreplace_allowed_ips=true\nallowed_ip=10.77.0.0/24\n"));
    ASSERT_TRUE(promoted.success) << promoted.errorCode << " " << promoted.errorMessage;

    const std::int64_t carriedBefore = relay->carriedBytes();
    const std::int64_t directBefore = counter(device->directText(), "rx_bytes");
    Exchange exchange;
    {
        lumvale::standin::ScopedNamespaceEntry inClient(run->client().name());
        exchange = requestLog(DevicePeer::kTunnelAddress);
    }
    EXPECT_TRUE(exchange.answer.starts_with("HTTP/1.1 200")) << exchange.answer;
    EXPECT_EQ(relay->carriedBytes(), carriedBefore);
    EXPECT_GE(counter(device->directText(), "rx_bytes") - directBefore, static_cast<std::int64_t>(exchange.sent));

    std::int64_t sequence = 0;
    for (const nlohmann::json& event : peerEvents()) {
        EXPECT_EQ(event.value("sessionId", ""), engine->sessionId()) << event.dump();
        EXPECT_GT(event.value("sequence", std::int64_t{0}), sequence) << event.dump();
        sequence = event.value("sequence", std::int64_t{0});
        EXPECT_FALSE(event.contains("role")) << event.dump();
    }
}

}  // namespace
}  // namespace test
