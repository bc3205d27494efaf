/*
 * Brings ids and names to one spelling, so that storage keys and lookups built from differently
 * typed input agree.
 */
#include "app/storage/stores/network_identity.h"

#include "app/utils/text_util.h"

namespace lumvale {

namespace network_identity {

std::optional<std::string> normalized(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = text_util::trimmed(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::string deviceKeyPart(const std::string& deviceId) {
    std::string part;
    // "aa:bb-01" becomes "AABB01". The explicit ASCII ranges keep the result independent of the
    // locale and drop the bytes of non-ASCII characters.
    for (const char c : deviceId) {
        if (c >= 'a' && c <= 'z') {
            part.push_back(static_cast<char>(c - 'a' + 'A'));
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            part.push_back(c);
        }
    }
    return part;
}

}  // namespace network_identity

}  // namespace lumvale
