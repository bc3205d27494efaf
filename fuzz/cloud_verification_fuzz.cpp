// Arbitrary runtime get text (what the engine answers) through the cloud
// verification's readback observation and the verifier's comparison. Neither
// may fail, and the diagnostics never grow past their fixed keys nor write a
// line that holds a line break or a blank inside a value.
#include "app/awg/p2p/awg_runtime_configuration.h"
#include "app/awg/p2p/cloud_verification_diagnostics.h"
#include "app/awg/p2p/p2p_cloud_fallback.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "base/async/fake_clock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Keys of the details and the summary: at most every key that is ever set.
constexpr std::size_t kMostKeys = 26;

lumvale::P2PFallbackCommand command() {
    lumvale::Peers cloud;
    cloud.publicKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    cloud.endPoint = "203.0.113.9:51820";
    cloud.persistentkeepalive = 25;
    lumvale::NetConfig config;
    config.peers = std::vector<lumvale::Peers>{cloud};
    lumvale::Connection connection;
    connection.allowedIps = "10.0.0.0/24,fd00::/64";
    return lumvale::P2PFallbackCommand::fromSnapshot(config, connection);
}

void checkLine(const std::string& line) {
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const lumvale::P2PFallbackCommand fallback = command();
    const std::string text(reinterpret_cast<const char*>(data), size);
    base::FakeClock clock;

    const auto runtime = lumvale::AwgRuntimeConfiguration::parse(text);
    (void)runtime.matchesCloudFallback(fallback.cloudRoutes(), fallback.cloudPublicKeyHex(),
                                       fallback.cloudPeer().endPoint.value_or(""), 25);
    for (const auto& peer : runtime.peers()) (void)lumvale::normalizeWireGuardPublicKey(peer.publicKey);

    lumvale::CloudVerificationDiagnostics diagnostics(
        fallback, checkLine, [] { return std::optional<lumvale::UtcMillis>(); }, lumvale::UtcMillis{}, clock);
    for (const bool available : {true, false}) {
        diagnostics.beginRead();
        diagnostics.observeRead(text, available);
        const auto details = diagnostics.snapshot();
        if (details.size() > kMostKeys) std::abort();
        for (const auto& [key, value] : details) {
            if (value.find_first_of(" \t\r\n") != std::string::npos) std::abort();
        }
    }
    diagnostics.finish("failed");
    return 0;
}
