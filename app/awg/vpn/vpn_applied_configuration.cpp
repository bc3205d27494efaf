/*
 * Rebuilds the list of applied peers from the configuration text that was sent. A reader set up
 * from a copy of the requested configuration takes the text line by line and must be finished
 * once, after the last line. A section header closes the section before it, and closing turns the
 * gathered pairs into one peer. Faults in identity, settings or completeness throw
 * TunnelStateError, so no partial list comes back.
 */
#include "app/awg/vpn/vpn_applied_configuration.h"

#include "app/utils/text_util.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <map>
#include <optional>
#include <set>

namespace lumvale {
namespace {

constexpr char kIdentityError[] = "Invalid native startup peer identity";
constexpr char kConfigurationError[] = "Invalid native startup peer configuration";
constexpr char kIncompleteError[] = "Incomplete native startup peer configuration";

// Reads the "[Peer]" sections of a configuration text into applied peers.
class PeerSectionReader {
public:
    explicit PeerSectionReader(const NetConfig& config) {
        for (const Peers& peer : config.peers.value_or(std::vector<Peers>{})) {
            if (peer.publicKey) _configured[*peer.publicKey] = peer;  // a later peer of one key wins
        }
    }

    void readLine(std::string_view raw) {
        if (const std::size_t hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);
        const std::string line = text_util::trimmed(raw);
        if (line.starts_with('[')) {
            finishSection();
            _inPeer = text_util::asciiLower(line) == "[peer]";
            return;
        }
        // The first '=' splits the line, so the '=' padding at the end of a Base64 key stays in
        // the value.
        const std::size_t equals = line.find('=');
        if (!_inPeer || equals == std::string::npos || equals == 0) return;
        const std::string key = text_util::asciiLower(text_util::trimmed(std::string_view(line).substr(0, equals)));
        const std::string value = text_util::trimmed(std::string_view(line).substr(equals + 1));
        auto existing = _pairs.find(key);
        if (key == "allowedips" && existing != _pairs.end()) {
            existing->second += "," + value;
        } else {
            _pairs[key] = value;
        }
    }

    std::vector<Peers> finish() {
        finishSection();
        // _named admits each key once, so equal sizes mean that every configured key was found. A
        // text without peers fails too.
        if (_applied.empty() || _applied.size() != _configured.size()) throw TunnelStateError(kIncompleteError);
        return std::move(_applied);
    }

private:
    void finishSection() {
        if (!_inPeer) return;
        _inPeer = false;
        auto pairs = std::move(_pairs);
        _pairs.clear();
        const auto key = pairs.find("publickey");
        const auto configured = key == pairs.end() ? _configured.end() : _configured.find(key->second);
        // The insert runs only for a configured key, so key->second is valid there; it fails when
        // an earlier section had the same key.
        if (configured == _configured.end() || !_named.insert(key->second).second) {
            throw TunnelStateError(kIdentityError);
        }
        // Starting from the configured peer keeps the fields not set here. Endpoint, allowed IPs
        // and keep-alive come from the text alone, even when it lacks them.
        Peers applied = configured->second;
        const auto endpoint = pairs.find("endpoint");
        applied.endPoint = endpoint == pairs.end() ? std::nullopt : std::optional<std::string>(endpoint->second);
        const auto allowed = pairs.find("allowedips");
        applied.allowedIps = allowed == pairs.end() ? std::string() : allowed->second;
        // No keep-alive line means 0. Text that does not parse becomes -1 and is rejected below,
        // like a negative number.
        std::int64_t keepalive = 0;
        if (const auto text = pairs.find("persistentkeepalive"); text != pairs.end()) {
            keepalive = text_util::parseDecimalInt64(text->second).value_or(-1);
        }
        applied.persistentkeepalive = keepalive;
        if (!applied.endPoint || applied.endPoint->empty() || keepalive < 0) throw TunnelStateError(kConfigurationError);
        _applied.push_back(std::move(applied));
    }

    std::map<std::string, Peers> _configured;
    std::set<std::string> _named;
    std::vector<Peers> _applied;
    std::map<std::string, std::string> _pairs;
    bool _inPeer = false;
};

}  // namespace

VpnAppliedConfiguration VpnAppliedConfiguration::fromPayload(const std::string& operationId, const NetConfig& config,
                                                             std::string_view configText) {
    NetConfig applied = config.deepCopy();
    PeerSectionReader reader(applied);
    for (std::string_view line : text_util::split(configText, '\n')) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        reader.readLine(line);
    }
    applied.peers = reader.finish();
    return {operationId, std::move(applied)};
}

}  // namespace lumvale
