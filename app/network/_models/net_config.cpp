#include "app/network/_models/net_config.h"

#include "app/network/_models/model_json.h"
#include "app/utils/ip_literal.h"
#include "app/utils/text_util.h"

#include <string_view>

namespace {

using base::Json;

// A byte below 0x20, DEL, or a C1 control (U+0080..U+009F, UTF-8 C2 80..C2 9F). Any of
// them inside a value would let a stored or received value add lines or garble the
// configuration that the privileged tunnel service reads.
bool hasControlCharacter(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < value.size()) {
            const auto next = static_cast<unsigned char>(value[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

const std::string& required(const std::optional<std::string>& value, const char* message) {
    if (!value || value->empty()) throw AwgConfigError(message);
    return *value;
}

bool presentAndNotEmpty(const std::optional<std::string>& value) { return value && !value->empty(); }

// Each piece trimmed; a bare address gets its host prefix; empty pieces dropped.
std::vector<std::string> normalizedAllowedIps(const std::optional<std::string>& allowedIps) {
    std::vector<std::string> routes;
    if (!allowedIps) return routes;
    std::string_view rest = *allowedIps;
    while (true) {
        const std::size_t comma = rest.find(',');
        std::string piece = text_util::trimmed(rest.substr(0, comma));
        if (!piece.empty()) {
            if (piece.find('/') == std::string::npos) {
                if (ip_literal::isIpv4(piece)) piece += "/32";
                else if (ip_literal::isIpv6(piece)) piece += "/128";
            }
            routes.push_back(std::move(piece));
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return routes;
}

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
        if (hasControlCharacter(value)) {
            throw AwgConfigError(std::string(label) + " must not contain control characters");
        }
        _text += key;
        _text += " = ";
        line(value);
    }
    void number(std::string_view key, const std::optional<std::int64_t>& value) {
        if (value) entry(key, std::to_string(*value), key);
    }
    std::string take() { return std::move(_text); }

private:
    std::string _text;
};

}  // namespace

UdpInterface UdpInterface::fromJson(const Json& json) {
    using namespace model_json;
    requireObject(json, "udpInterface");
    UdpInterface out;
    out.address = text(json, "address");
    const Json* port = base::json::member(json, "listenPort");
    if (port != nullptr && port->is_string()) out.listenPort = port->get<std::string>();
    else if (port != nullptr && port->is_number_integer()) out.listenPort = port->dump();
    else out.listenPort = defaultListenPort;
    out.privateKey = text(json, "privateKey");
    out.dns = text(json, "dns").value_or("");
    out.mtu = integerOnly(json, "mtu");
    out.jc = integerOnly(json, "jc");
    out.jmin = integerOnly(json, "jmin");
    out.jmax = integerOnly(json, "jmax");
    out.s1 = integerOnly(json, "s1");
    out.s2 = integerOnly(json, "s2");
    out.h1 = integerOnly(json, "h1");
    out.h2 = integerOnly(json, "h2");
    out.h3 = integerOnly(json, "h3");
    out.h4 = integerOnly(json, "h4");
    return out;
}

Json UdpInterface::toJson() const {
    using model_json::nullable;
    return Json{{"address", nullable(address)}, {"listenPort", nullable(listenPort)},
                {"privateKey", nullable(privateKey)}, {"mtu", nullable(mtu)},
                {"dns", nullable(dns)}, {"jc", nullable(jc)},
                {"jmin", nullable(jmin)}, {"jmax", nullable(jmax)},
                {"s1", nullable(s1)}, {"s2", nullable(s2)},
                {"h1", nullable(h1)}, {"h2", nullable(h2)},
                {"h3", nullable(h3)}, {"h4", nullable(h4)}};
}

Peers Peers::fromJson(const Json& json) {
    using model_json::text;
    model_json::requireObject(json, "peers");
    Peers out;
    out.endPoint = text(json, "endPoint");
    out.publicKey = text(json, "publicKey");
    out.allowedIps = text(json, "allowedIps");
    out.persistentkeepalive = defaultKeepalive;
    out.isP2p = false;
    return out;
}

Json Peers::toJson() const {
    using model_json::nullable;
    return Json{{"endPoint", nullable(endPoint)}, {"publicKey", nullable(publicKey)},
                {"allowedIps", nullable(allowedIps)}};
}

Hosts Hosts::fromJson(const Json& json) {
    model_json::requireObject(json, "hosts");
    return Hosts{model_json::text(json, "ip"), model_json::text(json, "domain")};
}

Json Hosts::toJson() const {
    return Json{{"ip", model_json::nullable(ip)}, {"domain", model_json::nullable(domain)}};
}

NetConfig NetConfig::fromJson(const Json& json) {
    using namespace model_json;
    requireObject(json, "netConfig");
    NetConfig out;
    // Stored configurations carry the interface under "updInterface".
    const Json* interface = object(json, "udpInterface");
    if (interface == nullptr) interface = object(json, "updInterface");
    if (interface != nullptr) out.updInterface = UdpInterface::fromJson(*interface);
    out.peers = objectList<Peers>(json, "peers", Peers::fromJson);
    out.dns = text(json, "dns").value_or("");
    out.hosts = objectList<Hosts>(json, "hosts", Hosts::fromJson);
    out.useExit = flag(json, "useExit").value_or(false);
    return out;
}

Json NetConfig::toJson() const {
    using model_json::listToJson;
    Json out = Json::object();
    if (updInterface) out["updInterface"] = updInterface->toJson();
    if (peers) out["peers"] = listToJson(*peers);
    out["dns"] = model_json::nullable(dns);
    out["hosts"] = hosts ? listToJson(*hosts) : Json(nullptr);
    out["useExit"] = useExit.value_or(false);
    return out;
}

std::string NetConfig::awgGoConfig() const {
    ConfigText text;
    text.line("[Interface]");
    if (!updInterface) throw AwgConfigError("PrivateKey is required but is null or empty");
    const UdpInterface& in = *updInterface;
    text.entry("PrivateKey", required(in.privateKey, "PrivateKey is required but is null or empty"), "PrivateKey");
    text.entry("Address", required(in.address, "Address is required but is null or empty"), "Address");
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

    if (!peers || peers->empty()) throw AwgConfigError("At least one Peer is required");
    for (const Peers& peer : *peers) {
        const std::vector<std::string> routes = normalizedAllowedIps(peer.allowedIps);
        text.line("[Peer]");
        text.entry("PublicKey", required(peer.publicKey, "Peer PublicKey is required but is null or empty"),
                   "Peer PublicKey");
        text.entry("Endpoint", required(peer.endPoint, "Peer Endpoint is required but is null or empty"),
                   "Peer Endpoint");
        if (!routes.empty()) text.entry("AllowedIPs", joined(routes), "Peer AllowedIPs");
        // The tunnel text always keeps the relay's keep-alive; a P2P peer's shorter one
        // serves only the runtime route text.
        text.line("PersistentKeepalive = 25");
        text.line("");
    }
    return text.take();
}

bool NetConfig::isAvailability() const {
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
    if (!isAvailability() || peers->empty()) return std::nullopt;
    return peers->front();
}

std::optional<Peers> NetConfig::getP2pPeer() const {
    if (!isAvailability()) return std::nullopt;
    for (const Peers& peer : *peers) {
        if (peer.isP2p.value_or(false)) return peer;
    }
    return std::nullopt;
}
