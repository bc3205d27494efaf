// Cuts arbitrary bytes into arbitrary segments and feeds them to the P2P control
// connection's receive path. The reader
// must never crash, never hold more than its limit, and stop at the first
// failure; whatever it delivers is a JSON object.
#include "app/awg/p2p/p2p_reply_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    lumvale::P2PReplyReader reader(
        [](base::Json object) {
            if (!object.is_object()) std::abort();
        },
        [](const std::string&) {});
    // The first byte seeds the cuts: each segment is 1 to 64 bytes long.
    std::uint32_t seed = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!rest.empty()) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t cut = std::min<std::size_t>(rest.size(), 1 + (seed >> 16) % 64);
        const auto outcome = reader.feed(rest.substr(0, cut), 1);
        if (reader.bufferedChars() > lumvale::P2PReplyReader::kReceiveLimit &&
            outcome != lumvale::P2PReplyReader::Outcome::receiveBufferLimit) {
            std::abort();
        }
        if (outcome != lumvale::P2PReplyReader::Outcome::ok) break;
        rest.remove_prefix(cut);
    }
    return 0;
}
