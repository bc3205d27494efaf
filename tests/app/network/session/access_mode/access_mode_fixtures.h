/*
 * Builds peers and whole configurations from fixed keys and addresses, so that tests vary little
 * more than the routes. The P2P peer starts as a cloud peer, and config puts the given peers
 * behind one fixed interface.
 */
#pragma once
// Configurations for the access-mode tests: a cloud peer and a P2P peer with
// real 32-byte keys.
#include "app/network/_models/net_config.h"

#include <string>
#include <vector>

namespace test::access_mode {

// Bytes 1..32 and 32..63.
inline constexpr const char* kCloudKey = "AQBPDPPGJosQGbeWIF8RUIWUAkTEOslSROadLV6rVfP=";
// The same key in hex, as the expected UAPI text writes it after public_key=. Change both forms
// together.
inline constexpr const char* kCloudKeyHex = "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20";
inline constexpr const char* kP2pKey = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";
inline constexpr const char* kP2pKeyHex = "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f";

inline lumvale::Peers cloudPeer(const std::string& routes) {
    lumvale::Peers peer;
    peer.endPoint = "203.0.113.10:51820";
    peer.publicKey = kCloudKey;
    // Kept exactly as passed, so tests can supply unsorted, blank or malformed routes.
    peer.allowedIps = routes;
    peer.persistentkeepalive = 25;
    return peer;
}

// Keeps the keepalive of 25 from the cloud peer; only endpoint, key and the P2P flag differ.
inline lumvale::Peers p2pPeer(const std::string& routes) {
    lumvale::Peers peer = cloudPeer(routes);
    peer.endPoint = "192.168.1.20:51820";
    peer.publicKey = kP2pKey;
    peer.isP2p = true;
    return peer;
}

inline lumvale::NetConfig config(std::vector<lumvale::Peers> peers) {
    lumvale::NetConfig config;
    config.updInterface = lumvale::UdpInterface{};
    config.updInterface->privateKey = "AQBPDPPGJosQGbeWIF8RUIWUAkTEOslSROadLV6rVfP=";
    config.updInterface->address = "10.8.0.2/32";
    config.updInterface->dns = "10.8.0.1";
    config.updInterface->mtu = 1280;
    config.peers = std::move(peers);
    return config;
}

}  // namespace test::access_mode
