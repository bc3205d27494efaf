#include "app/awg/p2p/wireguard_public_key.h"

#include "app/utils/text_util.h"

#include <QByteArray>

#include <algorithm>

namespace lumvale {
namespace {

bool isLowerHexKey(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string HexConverter::toHex(std::string_view base64Key) {
    // Strict: padded to a multiple of four, standard alphabet only.
    if (base64Key.size() % 4 != 0) throw KeyFormatError("Invalid Base64 key text.");
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(base64Key.data(), static_cast<qsizetype>(base64Key.size())),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw KeyFormatError("Invalid Base64 key text.");
    if (decoded.decoded.size() != 32) throw std::invalid_argument("WireGuard private key must be 32 bytes");
    return decoded.decoded.toHex().toStdString();
}

std::optional<std::string> normalizeWireGuardPublicKey(std::optional<std::string_view> key) {
    if (!key) return std::nullopt;
    const std::string trimmed = text_util::trimmed(*key);
    if (trimmed.empty()) return std::nullopt;
    std::string lower = text_util::asciiLower(trimmed);
    if (isLowerHexKey(lower)) return lower;
    try {
        return HexConverter::toHex(trimmed);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace lumvale
