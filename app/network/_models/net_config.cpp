/*
 * Reads a network's tunnel settings from JSON, writes them back, and renders them as the
 * configuration text for the tunnel. Each constexpr table pairs JSON keys with fields, and one
 * table drives both the reading and the writing of its type, so the two directions change
 * together. awgGoConfig checks and renders in one pass, collecting lines in a local ConfigText and
 * throwing at the first value it cannot accept. The peer getters instead go through isAvailability
 * and answer none when the settings are unusable.
 */
#include "app/network/_models/net_config.h"

#include "app/network/_models/model_json.h"
#include "app/utils/ip_literal.h"
#include "app/utils/text_util.h"

#include <string_view>
#include <tuple>

namespace lumvale {

namespace {

using base::Json;

// A byte below 0x20, DEL, or a C1 control (U+0080..U+009F, UTF-8 C2 80..C2 9F). Any of
// them inside a value would let a stored or received value add lines or garble the
// configuration that the privileged tunnel service reads.
bool hasControlCharacter(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and compare below 0x20, so
        // without the cast ordinary non-ASCII text would be refused.
        const auto c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < value.size()) {
            const auto next = static_cast<unsigned char>(value[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

// Absent and empty count alike. The result refers into the caller's optional, which must therefore
// outlive its use.
const std::string& required(const std::optional<std::string>& value, const char* message) {
    if (!value || value->empty()) throw AwgConfigError(message);
    return *value;
}

bool presentAndNotEmpty(const std::optional<std::string>& value) { return value && !value->empty(); }

// Each piece trimmed; a bare address gets its host prefix; empty pieces dropped.
std::vector<std::string> normalizedAllowedIps(const std::optional<std::string>& allowedIps) {
    std::vector<std::string> routes;
    if (!allowedIps) return routes;
    for (const std::string_view raw : text_util::split(*allowedIps, ',')) {
        std::string piece = text_util::trimmed(raw);
        if (piece.empty()) continue;
        if (piece.find('/') == std::string::npos) {
            if (ip_literal::isIpv4(piece)) piece += "/32";
            else if (ip_literal::isIpv6(piece)) piece += "/128";
        }
        routes.push_back(std::move(piece));
    }
    return routes;
}

// The separator goes in once the output holds something, so this relies on routes that are not
// empty, which normalizedAllowedIps ensures; an empty first route would lose its separator.
std::string joined(const std::vector<std::string>& routes) {
    std::string out;
    for (const std::string& route : routes) {
        if (!out.empty()) out += ", ";
        out += route;
    }
    return out;
}

class ConfigText {
public:
    void line(std::string_view text) {
        _text += text;
        _text += '\n';
    }
    // `label` names the value in the error raised for a control character.
    void entry(std::string_view key, std::string_view value, std::string_view label) {
        // line() checks nothing itself, so text taken from a configuration value has to come
        // through here.
        if (hasControlCharacter(value)) {
            throw AwgConfigError(std::string(label) + " must not contain control characters");
        }
        _text += key;
        _text += " = ";
        line(value);
    }
    // An absent number writes no line, unlike a present 0, which is written as 0.
    void number(std::string_view key, const std::optional<std::int64_t>& value) {
        if (value) entry(key, std::to_string(*value), key);
    }
    // Moves the text out, so this is the last call on the object.
    std::string take() { return std::move(_text); }

private:
    std::string _text;
};

// The integer 51820 and the text "51820" both give the text "51820". A missing member, null or a
// fraction gives the default port instead of an error.
std::optional<std::string> listenPortText(const Json& json, std::string_view key) {
    const Json* port = base::json::member(json, key);
    if (port != nullptr && port->is_string()) return port->get<std::string>();
    if (port != nullptr && port->is_number_integer()) return port->dump();
    return UdpInterface::defaultListenPort;
}

// Stored configurations carry the interface under "updInterface".
std::optional<UdpInterface> interfaceFromEitherKey(const Json& json, std::string_view) {
    // The key argument goes unused because both names are spelled out here. "udpInterface" wins
    // when it yields an interface. The table below writes "updInterface", so what toJson stored is
    // found by the second lookup.
    auto found = model_json::strict<UdpInterface>(json, "udpInterface");
    return found ? found : model_json::strict<UdpInterface>(json, "updInterface");
}

using model_json::integerOnly;
using model_json::member;

// A third argument gives a member its own reader, as listenPortText does for the port.
constexpr auto kInterfaceMembers = std::tuple{
    member("address", &UdpInterface::address),
    member("listenPort", &UdpInterface::listenPort, &listenPortText),
    member("privateKey", &UdpInterface::privateKey),
    member("mtu", &UdpInterface::mtu, &integerOnly),
    member("dns", &UdpInterface::dns, &model_json::textOrEmpty),
    member("jc", &UdpInterface::jc, &integerOnly),
    member("jmin", &UdpInterface::jmin, &integerOnly),
    member("jmax", &UdpInterface::jmax, &integerOnly),
    member("s1", &UdpInterface::s1, &integerOnly),
    member("s2", &UdpInterface::s2, &integerOnly),
    member("h1", &UdpInterface::h1, &integerOnly),
    member("h2", &UdpInterface::h2, &integerOnly),
    member("h3", &UdpInterface::h3, &integerOnly),
    member("h4", &UdpInterface::h4, &integerOnly),
};

constexpr auto kPeerMembers = std::tuple{
    member("endPoint", &Peers::endPoint),
    member("publicKey", &Peers::publicKey),
    member("allowedIps", &Peers::allowedIps),
};

constexpr auto kHostMembers = std::tuple{member("ip", &Hosts::ip), member("domain", &Hosts::domain)};

constexpr auto kNetConfigMembers = std::tuple{
    member("updInterface", &NetConfig::updInterface, &interfaceFromEitherKey).omittedWhenAbsent(),
    member("peers", &NetConfig::peers).omittedWhenAbsent(),
    member("dns", &NetConfig::dns, &model_json::textOrEmpty),
    member("hosts", &NetConfig::hosts),
    member("useExit", &NetConfig::useExit, &model_json::flagOrFalse),
};

}  // namespace

UdpInterface UdpInterface::fromJson(const Json& json) {
    return model_json::readObject(json, "udpInterface", kInterfaceMembers);
}

Json UdpInterface::toJson() const { return model_json::writeMembers(*this, kInterfaceMembers); }

Peers Peers::fromJson(const Json& json) {
    Peers out = model_json::readObject(json, "peers", kPeerMembers);
    // The keep-alive is not in kPeerMembers, so a changed value does not survive a round trip
    // through toJson and comes back as 25. A Peers built without fromJson has none until someone
    // sets it.
    out.persistentkeepalive = defaultKeepalive;
    return out;
}

Json Peers::toJson() const { return model_json::writeMembers(*this, kPeerMembers); }

Hosts Hosts::fromJson(const Json& json) { return model_json::readObject(json, "hosts", kHostMembers); }

Json Hosts::toJson() const { return model_json::writeMembers(*this, kHostMembers); }

NetConfig NetConfig::fromJson(const Json& json) {
    return model_json::readObject(json, "netConfig", kNetConfigMembers);
}

Json NetConfig::toJson() const { return model_json::writeMembers(*this, kNetConfigMembers); }

// The order of the checks decides which message the caller sees: private key, address, the other
// interface values, the peer list, then each peer in turn. A throw discards the lines collected so
// far, so no partial text gets out.
std::string NetConfig::awgGoConfig() const {
    ConfigText text;
    text.line("[Interface]");
    // A missing interface is reported with the same message as a missing private key, the first
    // value that would be read from it.
    if (!updInterface) throw AwgConfigError("PrivateKey is required but is null or empty");
    const UdpInterface& in = *updInterface;
    text.entry("PrivateKey", required(in.privateKey, "PrivateKey is required but is null or empty"), "PrivateKey");
    text.entry("Address", required(in.address, "Address is required but is null or empty"), "Address");
    // This is the network's own dns member; the interface's dns field is not rendered.
    if (presentAndNotEmpty(dns)) text.entry("DNS", *dns, "DNS");
    text.number("MTU", in.mtu);
    text.number("Jc", in.jc);
    text.number("Jmax", in.jmax);
    text.number("Jmin", in.jmin);
    text.number("S1", in.s1);
    text.number("S2", in.s2);
    text.number("H1", in.h1);
    text.number("H2", in.h2);
    text.number("H3", in.h3);
    text.number("H4", in.h4);
    text.line("");

    // Stricter than isAvailability, which accepts an empty peer list, so a configuration that
    // passes there can still throw here.
    if (!peers || peers->empty()) throw AwgConfigError("At least one Peer is required");
    for (const Peers& peer : *peers) {
        const std::vector<std::string> routes = normalizedAllowedIps(peer.allowedIps);
        text.line("[Peer]");
        text.entry("PublicKey", required(peer.publicKey, "Peer PublicKey is required but is null or empty"),
                   "Peer PublicKey");
        text.entry("Endpoint", required(peer.endPoint, "Peer Endpoint is required but is null or empty"),
                   "Peer Endpoint");
        // With no routes left, as for an absent value or one like " , ", the line is left out
        // instead of being written with nothing after the equals sign.
        if (!routes.empty()) text.entry("AllowedIPs", joined(routes), "Peer AllowedIPs");
        // The tunnel text always keeps the relay's keep-alive; a P2P peer's shorter one
        // serves only the runtime route text.
        text.line("PersistentKeepalive = 25");
        text.line("");
    }
    return text.take();
}

bool NetConfig::isAvailability() const {
    // Makes the same presence tests as awgGoConfig but does not look for control characters, so
    // true does not promise that rendering succeeds.
    if (!updInterface || !presentAndNotEmpty(updInterface->privateKey) || !presentAndNotEmpty(updInterface->address)) {
        return false;
    }
    if (!peers) return false;
    for (const Peers& peer : *peers) {
        if (!presentAndNotEmpty(peer.publicKey) || !presentAndNotEmpty(peer.endPoint)) return false;
    }
    return true;
}

std::optional<Peers> NetConfig::getCloudPeer() const {
    // isAvailability has to come first, since it establishes that peers is present before the
    // dereference; the emptiness test then guards front(). One incomplete peer makes the whole
    // configuration unusable, so a complete first peer is not returned either.
    if (!isAvailability() || peers->empty()) return std::nullopt;
    return peers->front();
}

std::optional<Peers> NetConfig::getP2pPeer() const {
    if (!isAvailability()) return std::nullopt;
    // The flag does not come from JSON, so a list fresh from fromJson gives none until other code
    // marks a peer.
    for (const Peers& peer : *peers) {
        if (peer.isP2p) return peer;
    }
    return std::nullopt;
}

}  // namespace lumvale
