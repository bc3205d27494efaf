/*
 * Feeds a peer watch a scripted series of engine get texts and compares the events it reports. The
 * watch keeps state between observations, so a case's steps go in order to a single instance. Time
 * is passed in with each text, which lets a case span a minute without waiting. Events are
 * flattened to short strings, so a mismatch reads as a list of step, state, peer, try and
 * generation.
 */
#include "standins/tunnel_engine/real_peer_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace lumvale::standin {
namespace {

using namespace std::chrono_literals;

constexpr char kDirect[] = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr char kCloud[] = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

// A get text with one peer per entry, as the engine writes it.
struct PeerLine {
    // The first letter must differ between peers, as describe uses it alone to name the peer in an
    // event.
    const char* key;
    // Zero stands for no handshake yet, and getText then writes zero nanoseconds as well.
    std::int64_t handshakeSec;
    std::int64_t rxBytes;
};

std::string getText(const std::vector<PeerLine>& peers) {
    std::string text = "private_key=" + std::string(64, '1') + "\nlisten_port=51820\n";
    for (const PeerLine& peer : peers) {
        text += "public_key=" + std::string(peer.key) + "\nendpoint=198.18.0.10:51821\n";
        text += "last_handshake_time_sec=" + std::to_string(peer.handshakeSec) +
                "\nlast_handshake_time_nsec=" + (peer.handshakeSec != 0 ? "7" : "0") + "\n";
        text += "tx_bytes=900\nrx_bytes=" + std::to_string(peer.rxBytes) + "\npersistent_keepalive_interval=3\n";
    }
    return text + "errno=0\n";
}

struct Step {
    std::chrono::milliseconds at;  // since the first text
    // An empty list gives a text with no peers, which is how a case makes a peer leave.
    std::vector<PeerLine> peers;
};

struct WatchCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> events;  // "<step> <state> <a|b> try=<n> generation=<g>"
};

// The step is the index from zero, so "2 5 a try=1 generation=1" means the third text brought
// state 5 for peer a. An absent try count prints as none.
std::string describe(std::size_t step, const RealPeerEvent& event) {
    EXPECT_EQ(event.endpoint, "198.18.0.10:51821");
    return std::to_string(step) + " " + std::to_string(event.state) + " " + event.publicKeyHex.substr(0, 1) +
           " try=" + (event.tries ? std::to_string(*event.tries) : "none") +
           " generation=" + std::to_string(event.handshakeGeneration);
}

class RealPeerWatchEvents : public ::testing::TestWithParam<WatchCase> {};

TEST_P(RealPeerWatchEvents, FollowTheEnginesHandshakesAndSilence) {
    RealPeerWatch watch;
    const auto start = RealPeerWatch::Clock::now();
    std::vector<std::string> events;
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        for (const RealPeerEvent& event : watch.observe(getText(step.peers), start + step.at)) {
            events.push_back(describe(i, event));
        }
    }
    // The whole list is compared, so a step missing from the expected events is also a check that
    // it stayed quiet.
    EXPECT_EQ(events, GetParam().events);
}

// State 4 follows a new handshake and state 5 follows silence. A peer last heard at 0 s fails
// first at 20 s, not at 19999 ms, and again at 25 s. Growing received bytes restart the wait:
// heard at 14 s, it fails at 34 s. The generation counts across peers, so when b has taken 1, a's
// first handshake gets 2. It also survives a peer's departure: one that returns with the same
// handshake time is reported as new, with generation 2.
INSTANTIATE_TEST_SUITE_P(
    GetTexts, RealPeerWatchEvents,
    ::testing::Values(
        WatchCase{"EachHandshakeIsOneSuccess",
                  {{0ms, {{kDirect, 1000, 92}}}, {1s, {{kDirect, 1000, 92}}}, {2s, {{kDirect, 1120, 200}}}},
                  {"0 4 a try=none generation=1", "2 4 a try=none generation=2"}},
        WatchCase{"ASilentPeerFailsOnWireGuardsSchedule",
                  {{0ms, {{kDirect, 1000, 92}}},
                   {19999ms, {{kDirect, 1000, 92}}},
                   {20s, {{kDirect, 1000, 92}}},
                   {24999ms, {{kDirect, 1000, 92}}},
                   {25s, {{kDirect, 1000, 92}}}},
                  {"0 4 a try=none generation=1", "2 5 a try=1 generation=1", "4 5 a try=2 generation=1"}},
        WatchCase{"ReceivedBytesKeepAPeerHeardAndAHandshakeEndsItsFailures",
                  {{0ms, {{kDirect, 1000, 92}}},
                   {14s, {{kDirect, 1000, 124}}},
                   {33999ms, {{kDirect, 1000, 124}}},
                   {34s, {{kDirect, 1000, 124}}},
                   {35s, {{kDirect, 1035, 216}}},
                   {54999ms, {{kDirect, 1035, 216}}}},
                  {"0 4 a try=none generation=1", "3 5 a try=1 generation=1", "4 4 a try=none generation=2"}},
        WatchCase{"APeerWithoutAHandshakeNeverFails", {{0ms, {{kDirect, 0, 0}}}, {60s, {{kDirect, 0, 0}}}}, {}},
        WatchCase{"EachPeerOnItsOwn",
                  {{0ms, {{kCloud, 900, 92}, {kDirect, 0, 0}}},
                   {1s, {{kCloud, 900, 92}, {kDirect, 1001, 92}}},
                   {21s, {{kCloud, 900, 400}, {kDirect, 1001, 92}}}},
                  {"0 4 b try=none generation=1", "1 4 a try=none generation=2", "2 5 a try=1 generation=2"}},
        WatchCase{"APeerThatLeftIsForgotten",
                  {{0ms, {{kDirect, 1000, 92}}}, {1s, {}}, {2s, {{kDirect, 1000, 92}}}},
                  {"0 4 a try=none generation=1", "2 4 a try=none generation=2"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale::standin
