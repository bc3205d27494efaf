#pragma once
// The simulated tunnel device: its private key, listen port and peers, built
// from the tunnel configuration text, changed by UAPI set text and shown as
// UAPI get text. Shared by the engine and the tunnel plug-in stand-ins.
//
// Not thread-safe: its owner guards it.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvale::standin {

struct EnginePeer {
    std::string publicKeyHex;
    std::string endpoint;
    std::int64_t persistentKeepalive = 0;
    std::vector<std::string> allowedIps;  // in the order installed
    bool allowRoaming = false;
    std::int64_t lastHandshakeSec = 0;
    std::int64_t lastHandshakeNsec = 0;
    std::int64_t rxBytes = 0;
    std::int64_t txBytes = 0;
};

class PeerTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PeerTable {
public:
    static constexpr std::int32_t kDefaultListenPort = 51852;

    PeerTable() = default;
    // "[Interface]" (PrivateKey, ListenPort) and "[Peer]" sections (PublicKey,
    // Endpoint, AllowedIPs, PersistentKeepalive). Throws PeerTableError.
    static PeerTable fromConfigText(std::string_view text);

    // Applies a UAPI set text as one transaction: all of it, or nothing with
    // the reason.
    std::optional<std::string> applySet(std::string_view text);
    // "private_key=" first, the peers, "errno=0" last.
    std::string getText() const;

    std::int32_t listenPort() const { return _listenPort; }
    // The start text's other "[Interface]" entries (Address, DNS, MTU, the
    // obfuscation keys, ...) as written, in order.
    const std::vector<std::pair<std::string, std::string>>& interfaceEntries() const { return _interfaceEntries; }
    // The whole device as one UAPI set text ("replace_peers=true"), roaming included.
    std::string setText() const;
    const std::vector<EnginePeer>& peers() const { return _peers; }
    EnginePeer* find(std::string_view publicKeyHex);

private:
    std::string _privateKeyHex;
    std::int32_t _listenPort = kDefaultListenPort;
    std::vector<EnginePeer> _peers;
    std::vector<std::pair<std::string, std::string>> _interfaceEntries;
};

// `setText` without the keys a plain WireGuard engine refuses (the
// obfuscation keys, "allow_roaming", "FirewallBypass"): they are filtered
// before writing, since the engine applies every line before a refused one.
std::string wireGuardSubset(std::string_view setText);

}  // namespace lumvale::standin
