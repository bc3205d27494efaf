/*
 * Runs the public address lookup against loopback servers that send raw HTTP bytes, then checks
 * the result and the log. The fixture redirects log records into a vector and replaces the clock,
 * so the time limit passes only when a test advances it, while socket traffic is driven by the run
 * loop. A failed lookup completes without an address and leaves one error record; it does not
 * throw.
 */
#include "app/network/_models/network_connect_info_m.h"

#include "app/utils/logan/logan.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/_dio/base/raw_reply_server.h"
#include "tests/app/network/_models/address_service_standin.h"
#include "tests/support/linux/held_loopback_port.h"
#include "tests/support/run_loop.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumvale;

namespace {

using public_ip_test::AddressServiceStandIn;

class PublicIpTest : public testing::Test {
protected:
    void SetUp() override {
        _previousSink = Logan::setSink([this](const LoganRecord& record) { records.push_back(record); });
    }
    // The installed sink captures this fixture, so the previous one has to be back before the
    // fixture is destroyed.
    void TearDown() override { Logan::setSink(std::move(_previousSink)); }

    std::optional<std::string> lookup(const PublicIpService& service) {
        return test::await(NetworkConnectInfoM{}.publicIp(service));
    }

    void expectOneFailureLogged(const std::string& error) {
        // ASSERT rather than EXPECT, because records[0] below would be out of range if nothing had
        // been logged.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "NetworkConnectInfoM: get public IP failed: " + error);
        EXPECT_EQ(records[0].tag, "Network");
        EXPECT_EQ(records[0].type, LoganLogType::error);
    }

    // Time stands still unless a test advances it, so a slow machine cannot trigger the lookup's
    // limit in the tests of replies.
    base::ScopedFakeClock clock;
    std::vector<LoganRecord> records;

private:
    Logan::Sink _previousSink;
};

TEST_F(PublicIpTest, AnswerGivesTheAddressAndAsksForJson) {
    // The same address arrives in three framings. The first body is exactly 21 bytes; the second
    // is split into chunks of 8 and 13 (hex d) bytes, right after the quote that opens the
    // address; the third has no length and ends when the connection closes. The extra "country"
    // key is ignored.
    const struct {
        const char* name;
        QByteArray reply;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 21\r\n\r\n"
                   "{\"ip\": \"203.0.113.9\"}"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "8\r\n{\"ip\": \"\r\nd\r\n203.0.113.9\"}\r\n0\r\n\r\n"},
        {"untilClose", "HTTP/1.1 200 OK\r\n\r\n{\"ip\": \"203.0.113.9\", \"country\": \"X\"}"},
    };
    for (const auto& c : cases) {
        AddressServiceStandIn standIn(c.reply);
        EXPECT_EQ(lookup(standIn.service()), "203.0.113.9") << c.name;
        EXPECT_TRUE(standIn.request.startsWith("GET /lookup?format=json HTTP/1.1\r\n")) << standIn.request.data();
        EXPECT_TRUE(standIn.request.contains("\r\nHost: 127.0.0.1:")) << c.name;
    }
    EXPECT_TRUE(records.empty());
}

TEST_F(PublicIpTest, FailuresGiveNoneAndAreLogged) {
    // The 503 body is a valid object, so the status alone fails it. The last reply promises 50
    // bytes but sends 6, which must count as a broken connection and not as bad JSON.
    const struct {
        QByteArray reply;
        const char* error;
    } cases[] = {
        {"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 2\r\n\r\n{}", "Failed to load IP address"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nip?", "the reply is not a JSON object"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n{\"ip\":1}", "type error: \"ip\" must be a text"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"ip\":", "connection closed before the reply was complete"},
    };
    for (const auto& c : cases) {
        // The helper expects exactly one record, so those of the previous case have to go first.
        records.clear();
        AddressServiceStandIn standIn(c.reply);
        EXPECT_EQ(lookup(standIn.service()), std::nullopt) << c.error;
        expectOneFailureLogged(c.error);
    }
}

TEST_F(PublicIpTest, AStalledServiceGivesNoneAfterFourSecondsAndTheClientIsClosed) {
    AddressServiceStandIn standIn{QByteArray()};
    // The model is a temporary that is gone at the end of this statement, while the lookup is
    // still pending.
    const base::Future<std::optional<std::string>> address = NetworkConnectInfoM{}.publicIp(standIn.service());
    // Waits for the blank line that ends the request header, so the clock moves only once the
    // server has the whole request.
    ASSERT_TRUE(test::runUntil([&] { return standIn.request.contains("\r\n\r\n"); }));

    // One millisecond short of the limit the lookup is still open; the next one brings it to 4000.
    clock->advance(base::Duration(3999));
    EXPECT_FALSE(address.isCompleted());
    clock->advance(base::Duration(1));
    ASSERT_TRUE(test::runUntilComplete(address));
    EXPECT_EQ(address.result(), std::nullopt);
    expectOneFailureLogged("Future not completed within 4000 ms");
    // The server notices the close through its socket, so the loop has to run on after the result
    // is there.
    EXPECT_TRUE(test::runUntil([&] { return standIn.closedConnections == 1; }));
}

// A server that drips a byte now and then never leaves the client silent for
// long, yet the lookup still ends at its limit and closes the connection.
TEST_F(PublicIpTest, ADrippingServiceGivesNoneAtTheSameLimitAndTheClientIsClosed) {
    // The announced length is far more than the few bytes dripped below, so the reply cannot end
    // by being complete.
    raw_reply_test::RawServer server("Content-Length: 1000000\r\n", nullptr);
    const base::Future<std::optional<std::string>> address =
        NetworkConnectInfoM{}.publicIp(PublicIpService{"http://127.0.0.1:" + std::to_string(server.port()) + "/"});
    ASSERT_TRUE(test::runUntil([&] { return server.answered && server.peer->bytesToWrite() == 0; }));

    const base::Duration step(500);
    base::Duration waited{0};
    // The 10 second bound ends the loop if the lookup never does.
    while (!address.isCompleted() && waited < base::Duration(10000)) {
        server.peer->write("x");
        // The byte must have left the server before time moves on, or the client could look
        // silent. Completion also ends the wait, as the byte may then never be sent.
        ASSERT_TRUE(test::runUntil([&] { return address.isCompleted() || server.peer->bytesToWrite() == 0; }));
        clock->advance(step);
        waited += step;
    }
    ASSERT_TRUE(test::runUntilComplete(address));
    EXPECT_EQ(address.result(), std::nullopt);
    // Eight steps of 500 ms. A limit that restarted with each byte would let the loop run to its
    // bound instead.
    EXPECT_EQ(waited, base::Duration(4000));
    expectOneFailureLogged("Future not completed within 4000 ms");
    EXPECT_TRUE(test::runUntil([&] { return server.closedByClient; })) << "the connection stays open";
}

TEST_F(PublicIpTest, NoServiceGivesNone) {
    const test::HeldLoopbackPort closed;
    const std::string url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/";
    EXPECT_EQ(lookup(PublicIpService{url}), std::nullopt);
    EXPECT_EQ(lookup(PublicIpService{"https://127.0.0.1/"}), std::nullopt);
    ASSERT_EQ(records.size(), 2u);
    // The https URL is turned down with this text. The failed connection before it is checked only
    // by the record count.
    EXPECT_EQ(records[1].message, "NetworkConnectInfoM: get public IP failed: only http URLs with a host are supported");
}

}  // namespace
