/*
 * Gives an optional text's digest for logs, with absent and empty text both becoming "none".
 */
#include "app/utils/logan/p2p_diagnostic_hash.h"

#include "app/utils/text_util.h"

namespace lumvale {

std::string p2pDiagnosticHash(std::optional<std::string_view> text) {
    if (!text || text->empty()) return "none";
    return text_util::logDigest(*text);
}

}  // namespace lumvale
