/*
 * Tests how the engine's readback text is judged and how the wait for the cloud data plane polls
 * it. A readback is first parsed into a consistent peer list, and the wait then compares that list
 * with the fallback command until it matches or the deadline passes. The wait gets its reads,
 * cancellation, handshake and log through callbacks, so the tests decide what each read returns
 * and when, with a fake clock for the time.
 */
#include "app/awg/core/cloud_data_plane_wait.h"

#include "app/awg/p2p/wireguard_public_key.h"
#include "base/async/fake_clock.h"
#include "tests/app/awg/vpn/vpn_runtime_harness.h"

#include <gtest/gtest.h>

namespace test {
namespace {

const std::string kCloudHex = HexConverter::toHex(kCloudKey);
// 63 digits and one more make the 64 hex digits of a 32-byte key, so this is a well-formed key
// that differs from the cloud key.
const std::string kOtherHex = std::string(63, '1') + "2";

// Builds the block of one peer in the engine's key=value text. The public_key line opens a peer,
// so blocks can simply be joined to make a longer list.
std::string peer(const std::string& key) {
    return "public_key=" + key + "\nendpoint=198.18.0.7:51820\npersistent_keepalive_interval=25\n"
           "allowed_ip=10.8.0.0/24\n";
}

struct ReadbackCase {
    const char* name;
    std::string text;
    bool usable;
};

class RuntimeReadbacks : public testing::TestWithParam<ReadbackCase> {};

TEST_P(RuntimeReadbacks, OnlyAConsistentPeerListIsUsable) {
    EXPECT_EQ(validRuntimePeers(GetParam().text).has_value(), GetParam().usable);
}

// A missing errno line is accepted, as the two-peer row shows, but a nonzero one spoils a text
// whose peers are otherwise fine. Two equal keys make the whole text unusable; neither copy is
// picked.
INSTANTIATE_TEST_SUITE_P(
    Table, RuntimeReadbacks,
    testing::Values(ReadbackCase{"OnePeer", "private_key=00\n" + peer(kCloudHex) + "errno=0\n", true},
                    ReadbackCase{"TwoPeersWithCrLf", peer(kCloudHex) + "\r\n" + peer(kOtherHex), true},
                    ReadbackCase{"EngineError", peer(kCloudHex) + "errno=2\n", false},
                    ReadbackCase{"NoPeer", "private_key=00\nerrno=0\n", false},
                    ReadbackCase{"InvalidKey", peer("not-a-key"), false},
                    ReadbackCase{"DuplicateKeys", peer(kCloudHex) + peer(kCloudHex), false},
                    // An empty key line is no peer to the parser but still a key line.
                    ReadbackCase{"KeyLinesAndPeersDiffer", peer(kCloudHex) + "public_key=\n", false},
                    ReadbackCase{"Blank", "  \n", false}),
    [](const testing::TestParamInfo<ReadbackCase>& info) { return std::string(info.param.name); });

// The read stays pending past the 2000 ms limit, so the deadline has to answer by itself, with no
// readback available.
TEST(WaitForVerifiedCloudDataPlane, AReadThatArrivesAfterTheAnswerChangesNothing) {
    base::FakeClock clock;
    Connection connection;
    connection.allowedIps = "10.8.0.0/24";
    const P2PFallbackCommand fallback = P2PFallbackCommand::fromSnapshot(cloudConfig("10.8.0.0/24"), connection);
    std::vector<std::string> lines;
    base::Completer<std::optional<std::string>> read;
    int reads = 0;
    const auto answer = waitForVerifiedCloudDataPlane(
        fallback, std::chrono::time_point_cast<std::chrono::milliseconds>(clock.now()), base::Duration(2000),
        CloudDataPlaneWait{
            .cancelled = [] { return false; },
            .readback =
                [&] {
                    ++reads;
                    return read.future();
                },
            .observedHandshake = [] { return std::nullopt; },
            .log = [&](const std::string& line) { lines.push_back(line); },
        },
        clock);
    clock.advance(base::Duration(2000));
    ASSERT_TRUE(answer.isCompleted());
    const P2PCloudDataPlaneResult result = answer.result();
    EXPECT_FALSE(result.ready);
    EXPECT_FALSE(result.readbackAvailable);
    // A single read over the whole 2000 ms shows that no new poll starts while the previous one is
    // still unanswered.
    EXPECT_EQ(reads, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("completionReason=deadline"), std::string::npos);
    // The log is copied before the late read completes. That read holds a matching peer, so a wait
    // that still listened would add lines or change its answer.
    const auto logged = lines;

    read.complete("private_key=00\n" + peer(kCloudHex) + "errno=0\n");
    clock.flush();
    EXPECT_EQ(lines, logged);
    EXPECT_EQ(answer.result().details, result.details);
    EXPECT_EQ(reads, 1);
}

TEST(WaitForVerifiedCloudDataPlane, AMatchingReadbackIsReadyWithTheDiagnosticsAsDetails) {
    base::FakeClock clock;
    Connection connection;
    connection.allowedIps = "10.8.0.0/24";
    const P2PFallbackCommand fallback = P2PFallbackCommand::fromSnapshot(cloudConfig("10.8.0.0/24"), connection);
    // The first text holds the cloud peer and an extra one, as when a direct peer has not been
    // removed yet. Finding the cloud peer is not enough: the extra peer keeps the wait going.
    std::vector<std::optional<std::string>> texts{"private_key=00\n" + peer(kCloudHex) + peer(kOtherHex) + "errno=0\n",
                                                  "private_key=00\n" + peer(kCloudHex) + "errno=0\n"};
    // The index stops at the last text, so any further polls would keep reading the matching
    // configuration.
    std::size_t next = 0;
    const auto answer = waitForVerifiedCloudDataPlane(
        fallback, std::chrono::time_point_cast<std::chrono::milliseconds>(clock.now()), base::Duration(10000),
        CloudDataPlaneWait{
            .cancelled = [] { return false; },
            .readback =
                [&] { return base::Future<std::optional<std::string>>::value(texts[std::min(next++, texts.size() - 1)]); },
            .observedHandshake = [] { return std::nullopt; },
            .log = [](const std::string&) {},
        },
        clock);
    // The first readback does not match, so the answer has to wait for a later poll: nothing at
    // 249 ms, ready at 250 ms, long before the 10 s limit.
    clock.advance(base::Duration(249));
    EXPECT_FALSE(answer.isCompleted());
    clock.advance(base::Duration(1));
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_TRUE(answer.result().ready);
    EXPECT_EQ(answer.result().peerCount, 1);
    EXPECT_FALSE(answer.result().details.empty());
}

}  // namespace
}  // namespace test
