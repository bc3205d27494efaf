/*
 * Turns successive UAPI get texts into handshake events. Each text is split into one section per
 * peer, and each section is compared with the state kept under its key since the text before; the
 * updated states then replace the old map. The times passed in must not run backwards, since
 * silence is measured between them.
 */
#include "standins/tunnel_engine/real_peer_watch.h"

#include <cstdlib>
#include <sstream>

namespace lumvale::standin {
namespace {

struct Section {
    std::string key;
    std::string endpoint;
    std::int64_t handshakeSec = 0;
    std::int64_t handshakeNsec = 0;
    std::int64_t rxBytes = 0;
};

std::vector<Section> sections(const std::string& getText) {
    std::vector<Section> peers;
    std::istringstream lines(getText);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "public_key") {
            peers.push_back({value});
            continue;
        }
        // Lines ahead of the first public_key describe the device, not a peer.
        if (peers.empty()) continue;
        Section& peer = peers.back();
        const std::int64_t number = std::atoll(value.c_str());
        if (key == "endpoint") peer.endpoint = value;
        if (key == "last_handshake_time_sec") peer.handshakeSec = number;
        if (key == "last_handshake_time_nsec") peer.handshakeNsec = number;
        if (key == "rx_bytes") peer.rxBytes = number;
    }
    return peers;
}

}  // namespace

std::vector<RealPeerEvent> RealPeerWatch::observe(const std::string& getText, Clock::time_point now) {
    std::vector<RealPeerEvent> events;
    std::map<std::string, Peer> seen;
    for (const Section& section : sections(getText)) {
        const auto known = _peers.find(section.key);
        // A peer seen for the first time starts its silence now, not at the clock's epoch.
        Peer peer = known != _peers.end() ? known->second : Peer{.heardAt = now};
        // A zero time means no handshake yet. A nonzero time in a peer's first text already counts
        // as a new handshake.
        if ((section.handshakeSec != 0 || section.handshakeNsec != 0) &&
            (section.handshakeSec != peer.handshakeSec || section.handshakeNsec != peer.handshakeNsec)) {
            peer.handshakeSec = section.handshakeSec;
            peer.handshakeNsec = section.handshakeNsec;
            peer.generation = ++_handshakes;
            peer.heardAt = now;
            peer.tries = 0;
            events.push_back({section.key, section.endpoint, RealPeerEvent::kHandshakeSuccess, std::nullopt,
                              peer.generation});
        }
        if (section.rxBytes != peer.rxBytes) {
            peer.rxBytes = section.rxBytes;
            peer.heardAt = now;
            peer.tries = 0;
        }
        // With no tries yet the first failure is due 15 + 1 * 5 = 20 seconds after the peer was
        // last heard, the second at 25. One call adds at most one try per section, however late it
        // comes. Generation 0 keeps peers that never completed a handshake from failing.
        if (peer.generation != 0 && now - peer.heardAt >= kSilenceBeforeRetry + (peer.tries + 1) * kRetryInterval) {
            ++peer.tries;
            events.push_back({section.key, section.endpoint, RealPeerEvent::kHandshakeFailure, peer.tries,
                              peer.generation});
        }
        seen.emplace(section.key, peer);
    }
    _peers = std::move(seen);
    return events;
}

}  // namespace lumvale::standin
