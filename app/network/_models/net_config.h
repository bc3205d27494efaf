#pragma once
// The tunnel of one network as the control plane describes it ("netConfig"), and the
// writer of the tunnel configuration text handed to the tunnel plug-in.
//
// Plain values: copying a NetConfig copies every interface field, peer and host, so a
// holder that changes peers or routes works on its own copy.
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {

// Why the tunnel configuration text could not be rendered; what() is the exact message.
class AwgConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The local end of the tunnel.
struct UdpInterface {
    static constexpr const char* defaultListenPort = "51852";

    std::optional<std::string> address;
    std::optional<std::string> listenPort;
    std::optional<std::string> privateKey;
    std::optional<std::string> dns;
    std::optional<std::int64_t> mtu;
    std::optional<std::int64_t> jc;
    std::optional<std::int64_t> jmin;
    std::optional<std::int64_t> jmax;
    std::optional<std::int64_t> s1;
    std::optional<std::int64_t> s2;
    std::optional<std::int64_t> h1;
    std::optional<std::int64_t> h2;
    std::optional<std::int64_t> h3;
    std::optional<std::int64_t> h4;

    // Throws JsonTypeError when `json` is not an object or a text member is of another kind.
    static UdpInterface fromJson(const base::Json& json);
    base::Json toJson() const;
    UdpInterface deepCopy() const { return *this; }

    friend bool operator==(const UdpInterface&, const UdpInterface&) = default;
};

// One peer of the tunnel.
struct Peers {
    static constexpr std::int64_t defaultKeepalive = 25;

    std::optional<std::string> endPoint;
    std::optional<std::string> publicKey;
    std::optional<std::string> allowedIps;
    // Neither read nor written: a peer from JSON has keep-alive 25 and is not the P2P peer.
    std::optional<std::int64_t> persistentkeepalive;
    bool isP2p = false;

    static Peers fromJson(const base::Json& json);
    base::Json toJson() const;
    Peers deepCopy() const { return *this; }

    friend bool operator==(const Peers&, const Peers&) = default;
};

// A host entry of the network; carried and stored, never rendered.
struct Hosts {
    std::optional<std::string> ip;
    std::optional<std::string> domain;

    static Hosts fromJson(const base::Json& json);
    base::Json toJson() const;
    Hosts deepCopy() const { return *this; }

    friend bool operator==(const Hosts&, const Hosts&) = default;
};

struct NetConfig {
    std::optional<UdpInterface> updInterface;
    std::optional<std::vector<Peers>> peers;
    std::optional<std::string> dns;
    std::optional<std::vector<Hosts>> hosts;
    bool useExit = false;

    static NetConfig fromJson(const base::Json& json);
    base::Json toJson() const;
    NetConfig deepCopy() const { return *this; }

    // The tunnel configuration text. Throws AwgConfigError with the first failing check.
    std::string awgGoConfig() const;

    // Whether the configuration can run a tunnel (an empty peer list passes).
    bool isAvailability() const;
    // The first peer (the cloud relay) of a usable configuration.
    std::optional<Peers> getCloudPeer() const;
    // The first peer flagged as the direct P2P peer of a usable configuration.
    std::optional<Peers> getP2pPeer() const;

    friend bool operator==(const NetConfig&, const NetConfig&) = default;
};

}  // namespace lumvale
