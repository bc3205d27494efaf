// Feeds arbitrary JSON to every reader of the control plane's models. What reads is
// written back and read again (it must not change), and every configuration that
// renders must parse back line by line into exactly what the model holds.
#include "app/network/_models/device_resource_list_m.h"
#include "app/network/_models/model_json.h"
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/_models/network_scan_simple_info.h"
#include "app/network/_models/user.h"
#include "app/network/_models/visit_code_info.h"
#include "app/utils/text_util.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

using namespace lumvale;

namespace {

using base::Json;

// Aborts instead of using assert, so the checks also hold in builds that define NDEBUG.
void check(bool condition) {
    if (!condition) std::abort();
}

// Keeps empty parts, so "a,,b" gives "a", "" and "b", and an empty text gives one empty part. The
// separator must not be empty: it would be found at 0 each time and the loop would never end.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + separator.size());
    }
}

struct Section {
    std::string name;
    std::map<std::string, std::string> values;
};

// Parses the rendered text; aborts on any line that is not a header, a blank line
// between sections or a known "Key = value" of its section.
std::vector<Section> parseRendered(const std::string& text) {
    // The final newline is required here and cut off below, since split would otherwise report an
    // extra empty line after it.
    check(!text.empty() && text.back() == '\n');
    std::vector<Section> sections;
    // Starts true so that the first header needs no blank line before it.
    bool blankSeen = true;
    for (const std::string& line : split(std::string_view(text).substr(0, text.size() - 1), "\n")) {
        if (line == "[Interface]" || line == "[Peer]") {
            check(blankSeen);
            sections.push_back({line, {}});
            blankSeen = false;
            continue;
        }
        // Refuses a key or blank line before the first header, a key after a blank line, and a
        // second blank line in a row.
        check(!sections.empty() && !blankSeen);
        if (line.empty()) {
            blankSeen = true;
            continue;
        }
        // The first " = " divides the line, so a value may hold "=" itself: "PublicKey = abc="
        // gives "abc=".
        const std::size_t eq = line.find(" = ");
        check(eq != std::string::npos);
        const std::string key = line.substr(0, eq);
        static const std::vector<std::string> interfaceKeys = {"PrivateKey", "Address", "DNS", "MTU", "Jc", "Jmax",
                                                               "Jmin", "S1", "S2", "H1", "H2", "H3", "H4"};
        static const std::vector<std::string> peerKeys = {"PublicKey", "Endpoint", "AllowedIPs",
                                                          "PersistentKeepalive"};
        const auto& allowed = sections.back().name == "[Interface]" ? interfaceKeys : peerKeys;
        check(std::find(allowed.begin(), allowed.end(), key) != allowed.end());
        // emplace reports false for a key already present, so a key repeated within a section
        // aborts.
        check(sections.back().values.emplace(key, line.substr(eq + 3)).second);
    }
    // The last section must end in a blank line too: "MTU = 1\n\n" loses one newline above and
    // still splits into the key line and an empty one.
    check(blankSeen);
    return sections;
}

// Presence must agree both ways: a line the model has no value for fails just like a missing one.
// A value that is set but empty still needs its line.
void expectText(const Section& section, const char* key, const std::optional<std::string>& value) {
    const auto it = section.values.find(key);
    check(value.has_value() == (it != section.values.end()));
    if (value) check(it->second == *value);
}

std::optional<std::string> decimal(const std::optional<std::int64_t>& value) {
    return value ? std::optional(std::to_string(*value)) : std::nullopt;
}

void checkRoutes(const std::optional<std::string>& model, const Section& peer) {
    std::vector<std::string> pieces;
    if (model) {
        for (const std::string& piece : split(*model, ",")) {
            std::string trimmed = text_util::trimmed(piece);
            if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
        }
    }
    const auto it = peer.values.find("AllowedIPs");
    check(pieces.empty() == (it == peer.values.end()));
    if (pieces.empty()) return;
    const std::vector<std::string> routes = split(it->second, ", ");
    check(routes.size() == pieces.size());
    for (std::size_t i = 0; i < routes.size(); ++i) {
        check(routes[i] == pieces[i] || routes[i] == pieces[i] + "/32" || routes[i] == pieces[i] + "/128");
    }
}

void checkRendering(const NetConfig& config) {
    std::string text;
    try {
        text = config.awgGoConfig();
    } catch (const AwgConfigError&) {
        // Refusing to render is an accepted outcome; the checks below apply only to text that was
        // produced.
        return;
    }
    const std::vector<Section> sections = parseRendered(text);
    // One section for the interface plus one for each peer, which keeps the index i + 1 below in
    // range.
    check(config.peers && sections.size() == config.peers->size() + 1);
    const UdpInterface& in = *config.updInterface;
    const Section& interface = sections[0];
    check(interface.name == "[Interface]");
    expectText(interface, "PrivateKey", in.privateKey);
    expectText(interface, "Address", in.address);
    // An empty DNS counts as none, so it must not leave a line with an empty value.
    expectText(interface, "DNS", config.dns && !config.dns->empty() ? config.dns : std::nullopt);
    expectText(interface, "MTU", decimal(in.mtu));
    expectText(interface, "Jc", decimal(in.jc));
    expectText(interface, "Jmax", decimal(in.jmax));
    expectText(interface, "Jmin", decimal(in.jmin));
    expectText(interface, "S1", decimal(in.s1));
    expectText(interface, "S2", decimal(in.s2));
    expectText(interface, "H1", decimal(in.h1));
    expectText(interface, "H2", decimal(in.h2));
    expectText(interface, "H3", decimal(in.h3));
    expectText(interface, "H4", decimal(in.h4));
    for (std::size_t i = 0; i < config.peers->size(); ++i) {
        const Peers& peer = (*config.peers)[i];
        const Section& section = sections[i + 1];
        check(section.name == "[Peer]");
        expectText(section, "PublicKey", peer.publicKey);
        expectText(section, "Endpoint", peer.endPoint);
        // Expected for each peer as a fixed 25, not taken from the model.
        expectText(section, "PersistentKeepalive", std::string("25"));
        checkRoutes(peer.allowedIps, section);
    }
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative and
    // wrongly count as a control character.
    for (const char c : text) check(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
}

// Reads `json` with `read`; a type error is an accepted outcome, anything else escapes.
template <class Read>
void tryRead(Read read) {
    // A failed check aborts instead of throwing, so this handler cannot hide it.
    try {
        read();
    } catch (const JsonTypeError&) {
    }
}

// Each tryRead stands alone, so a type error in one reader does not keep the same JSON from the
// next.
void readEverything(const Json& json) {
    tryRead([&] {
        const NetConfig config = NetConfig::fromJson(json);
        check(NetConfig::fromJson(config.toJson()) == config);
        checkRendering(config);
    });
    tryRead([&] {
        const NetworkConnectInfoM network = NetworkConnectInfoM::fromJson(json);
        check(NetworkConnectInfoM::fromJson(network.toJson()) == network);
        if (network.netConfig) checkRendering(*network.netConfig);
    });
    tryRead([&] { NetworkConnectInfoM::fromJsonToList(json); });
    tryRead([&] {
        const User user = User::fromJson(json);
        // Users are compared through their JSON form, not as objects.
        check(User::fromJson(user.toJson()).toJson() == user.toJson());
    });
    tryRead([&] {
        const NetworkScanSimpleInfo info = NetworkScanSimpleInfo::fromJson(json);
        check(NetworkScanSimpleInfo::fromJson(info.toJson()) == info);
    });
    tryRead([&] {
        const DeviceResourceListM resources = DeviceResourceListM::fromJson(json);
        // toJson puts the list under "list", while fromJson is handed the list itself, hence the
        // lookup before reading back.
        check(DeviceResourceListM::fromJson(resources.toJson()["list"]) == resources);
    });
    // Outside tryRead: this reader has to take JSON of any shape, and a type error from it would
    // end the run.
    const VisitCodeInfo visit = VisitCodeInfo::fromJson(json);
    check(VisitCodeInfo::fromJson(visit.toJson()) == visit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> json = base::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json) return 0;
    readEverything(*json);
    // Nested objects reach the inner readers directly too.
    if (json->is_object()) {
        // Goes one level down only: {"a": {"b": 1}} is read whole and as {"b": 1}, but the 1 is
        // not read by itself.
        for (const auto& item : json->items()) readEverything(item.value());
    }
    return 0;
}
