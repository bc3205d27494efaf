/*
 * Keeps a device's interface settings and peers in memory and translates them from and to text.
 * fromConfigText builds a new table from sectioned configuration text with base64 keys, while
 * applySet edits an existing table from key=value lines. Both store peer keys as lowercase hex, so
 * find can match them as plain text. setText writes the table as a complete configuration to
 * apply, and getText writes it as a state read-back with handshakes and byte counters. Bad
 * configuration text throws PeerTableError; a bad set text is answered with a message and changes
 * nothing.
 */
#include "standins/tunnel_engine/peer_table.h"

#include <QByteArray>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace lumvale::standin {
namespace {

// Newlines are not stripped, because lines() has already cut them off; "\r" is, so text with CRLF
// endings parses too. For " \tKey \r" first is 2 and last is 4, which keeps three characters.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The views point into the caller's text, which must outlive them. Blank lines in the middle are
// kept as empty views, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            if (start < text.size()) result.push_back(text.substr(start));
            break;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// The whole text must be one number within min and max, both included. Trailing characters,
// blanks, a leading "+" and values beyond 64 bits all give nullopt, so "80x" is refused rather
// than read as 80.
std::optional<std::int64_t> decimal(std::string_view text, std::int64_t min, std::int64_t max) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// Uppercase digits are refused, since find compares keys as text and the same key in another case
// would become a second peer.
bool isHexKey(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string base64KeyToHex(std::string_view base64) {
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(base64.data(), static_cast<qsizetype>(base64.size())),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // A key is exactly 32 bytes, which toHex turns into the 64 lowercase digits isHexKey expects.
    if (!decoded || decoded.decoded.size() != 32) throw PeerTableError("invalid key");
    return decoded.decoded.toHex().toStdString();
}

bool isPrefix(std::string_view route) {
    const auto slash = route.find('/');
    if (slash == std::string_view::npos) return false;
    // inet_pton needs a terminated string, which a view into a longer line is not, hence the copy.
    const std::string address(route.substr(0, slash));
    unsigned char bytes[16];
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1) return decimal(route.substr(slash + 1), 0, 32).has_value();
    if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) return decimal(route.substr(slash + 1), 0, 128).has_value();
    return false;
}

// An endpoint the device could dial: "host:port" or "[v6]:port", no blanks.
bool isEndpoint(std::string_view endpoint) {
    // Searching from the end skips the colons inside an IPv6 address: "[fd00::1]:51820" splits
    // before 51820. The host part is not resolved or parsed here.
    const auto colon = endpoint.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    if (endpoint.find_first_of(" \t\r=") != std::string_view::npos) return false;
    return decimal(endpoint.substr(colon + 1), 1, 65535).has_value();
}

}  // namespace

PeerTable PeerTable::fromConfigText(std::string_view text) {
    PeerTable table;
    enum class Section { none, interface, peer } section = Section::none;
    for (const std::string_view raw : lines(text)) {
        const std::string line = trim(raw);
        // Only whole-line comments are skipped; a "#" after a value stays part of it.
        if (line.empty() || line.front() == '#') continue;
        if (line == "[Interface]") {
            section = Section::interface;
            continue;
        }
        if (line == "[Peer]") {
            section = Section::peer;
            table._peers.emplace_back();
            continue;
        }
        // The first "=" separates key and value, so the "=" padding at the end of a base64 key
        // stays in the value.
        const auto equals = line.find('=');
        if (equals == std::string::npos) throw PeerTableError("invalid line: " + line);
        const std::string key = trim(std::string_view(line).substr(0, equals));
        const std::string value = trim(std::string_view(line).substr(equals + 1));
        if (section == Section::interface) {
            if (key == "PrivateKey") {
                table._privateKeyHex = base64KeyToHex(value);
            } else if (key != "ListenPort") {
                // Interface keys not modelled here are kept as written and in order, without a
                // check.
                table._interfaceEntries.emplace_back(key, value);
            }
            if (key == "ListenPort") {
                const auto port = decimal(value, 1, 65535);
                if (!port) throw PeerTableError("invalid listen port");
                table._listenPort = static_cast<std::int32_t>(*port);
            }
        } else if (section == Section::peer) {
            // The section becomes peer only together with emplace_back, so back() always exists
            // and is the peer being read.
            EnginePeer& peer = table._peers.back();
            if (key == "PublicKey") peer.publicKeyHex = base64KeyToHex(value);
            if (key == "Endpoint") peer.endpoint = value;
            // An unreadable or out-of-range keepalive becomes 0 here, whereas applySet refuses the
            // whole text for it.
            if (key == "PersistentKeepalive") peer.persistentKeepalive = decimal(value, 0, 65535).value_or(0);
            if (key == "AllowedIPs") {
                std::size_t start = 0;
                while (start <= value.size()) {
                    const auto comma = value.find(',', start);
                    const std::string route =
                        trim(std::string_view(value).substr(start, comma == std::string::npos ? std::string::npos
                                                                                              : comma - start));
                    if (!route.empty()) peer.allowedIps.push_back(route);
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
        }
    }
    // Checked only after the last line, because keys may stand anywhere within their section.
    if (table._privateKeyHex.empty()) throw PeerTableError("no private key");
    for (const EnginePeer& peer : table._peers) {
        if (peer.publicKeyHex.empty()) throw PeerTableError("peer without key");
    }
    return table;
}

// The pointer goes into _peers and is void once a peer is added or removed.
EnginePeer* PeerTable::find(std::string_view publicKeyHex) {
    for (EnginePeer& peer : _peers) {
        if (peer.publicKeyHex == publicKeyHex) return &peer;
    }
    return nullptr;
}

// All or nothing: the lines edit a copy, which replaces this table only after the last one is
// accepted. Returns nullopt on success, otherwise the reason for the refusal.
std::optional<std::string> PeerTable::applySet(std::string_view text) {
    PeerTable next = *this;
    EnginePeer* current = nullptr;
    bool sawPeer = false;
    for (const std::string_view line : lines(text)) {
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) return "line without '='";
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "replace_peers") {
            // Allowed only before the first public_key, so it can't wipe peers the same text has
            // set up, nor leave current dangling.
            if (value != "true" || sawPeer) return "replace_peers out of place";
            next._peers.clear();
            continue;
        }
        if (key == "public_key") {
            if (!isHexKey(value)) return "invalid public_key";
            sawPeer = true;
            // A known peer is edited in place and keeps its handshake and counters; an unknown key
            // creates a peer. The push may move the list, so current is taken again from its end.
            current = next.find(value);
            if (current == nullptr) {
                next._peers.push_back(EnginePeer{std::string(value)});
                current = &next._peers.back();
            }
            continue;
        }
        // Interface lines end up here as well, so the output of setText, which begins with
        // private_key, is refused by this method.
        if (current == nullptr) return std::string(key) + " outside a peer";
        if (key == "remove") {
            if (value != "true") return "invalid remove";
            // A copy is needed because erasing shifts the elements that current points into.
            // Afterwards current is null, and further lines need a new public_key.
            const std::string removed = current->publicKeyHex;
            std::erase_if(next._peers, [&](const EnginePeer& p) { return p.publicKeyHex == removed; });
            current = nullptr;
        } else if (key == "endpoint") {
            if (!isEndpoint(value)) return "invalid endpoint";
            current->endpoint = value;
        } else if (key == "persistent_keepalive_interval") {
            const auto seconds = decimal(value, 0, 65535);
            if (!seconds) return "invalid persistent_keepalive_interval";
            current->persistentKeepalive = *seconds;
        } else if (key == "replace_allowed_ips") {
            if (value != "true") return "invalid replace_allowed_ips";
            current->allowedIps.clear();
        } else if (key == "allowed_ip") {
            if (!isPrefix(value)) return "invalid allowed_ip";
            // Repeating a route is accepted and adds nothing; routes are compared as text.
            if (std::find(current->allowedIps.begin(), current->allowedIps.end(), value) == current->allowedIps.end()) {
                current->allowedIps.emplace_back(value);
            }
        } else if (key == "allow_roaming") {
            if (value != "true" && value != "false") return "invalid allow_roaming";
            current->allowRoaming = value == "true";
        } else {
            return "unknown key " + std::string(key);
        }
    }
    *this = std::move(next);
    return std::nullopt;
}

// Line order matters: replace_peers comes before the first peer, and replace_allowed_ips before
// the routes it would otherwise clear.
std::string PeerTable::setText() const {
    std::string text = "private_key=" + _privateKeyHex + "\n";
    text += "listen_port=" + std::to_string(_listenPort) + "\n";
    text += "replace_peers=true\n";
    for (const EnginePeer& peer : _peers) {
        text += "public_key=" + peer.publicKeyHex + "\n";
        if (!peer.endpoint.empty()) text += "endpoint=" + peer.endpoint + "\n";
        text += "persistent_keepalive_interval=" + std::to_string(peer.persistentKeepalive) + "\n";
        text += "replace_allowed_ips=true\n";
        // Written only when set, as the peers are built anew after replace_peers.
        if (peer.allowRoaming) text += "allow_roaming=true\n";
        for (const std::string& route : peer.allowedIps) text += "allowed_ip=" + route + "\n";
    }
    return text;
}

// Drops the lines whose key is in kRefused and passes the others on unchanged and in order. Keys
// are trimmed and lowercased for the comparison only, so " Jc =4" is dropped too.
std::string wireGuardSubset(std::string_view setText) {
    static const std::vector<std::string> kRefused = {"jc", "jmin", "jmax", "s1", "s2", "h1", "h2",
                                                      "h3", "h4", "allow_roaming", "firewallbypass"};
    std::string subset;
    for (const std::string_view line : lines(setText)) {
        std::string key(line.substr(0, line.find('=')));
        key = trim(key);
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        if (std::find(kRefused.begin(), kRefused.end(), key) != kRefused.end()) continue;
        subset.append(line);
        subset += '\n';
    }
    return subset;
}

// Unlike setText, it has no replace lines and no allow_roaming, so that flag can't be read back
// from this text.
std::string PeerTable::getText() const {
    std::string text = "private_key=" + _privateKeyHex + "\n";
    text += "listen_port=" + std::to_string(_listenPort) + "\n";
    for (const EnginePeer& peer : _peers) {
        text += "public_key=" + peer.publicKeyHex + "\n";
        if (!peer.endpoint.empty()) text += "endpoint=" + peer.endpoint + "\n";
        text += "last_handshake_time_sec=" + std::to_string(peer.lastHandshakeSec) + "\n";
        text += "last_handshake_time_nsec=" + std::to_string(peer.lastHandshakeNsec) + "\n";
        text += "tx_bytes=" + std::to_string(peer.txBytes) + "\n";
        text += "rx_bytes=" + std::to_string(peer.rxBytes) + "\n";
        text += "persistent_keepalive_interval=" + std::to_string(peer.persistentKeepalive) + "\n";
        for (const std::string& route : peer.allowedIps) text += "allowed_ip=" + route + "\n";
    }
    // The closing status line; building this text has no failing path, so it is always 0.
    text += "errno=0\n";
    return text;
}

}  // namespace lumvale::standin
