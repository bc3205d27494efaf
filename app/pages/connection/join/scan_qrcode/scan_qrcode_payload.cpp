/*
 * Turns scanned text into a payload by normalising it and then testing the length alone; every
 * mismatch yields the shared invalid value.
 */
#include "app/pages/connection/join/scan_qrcode/scan_qrcode_payload.h"

#include "app/utils/lumvale_code.h"

namespace lumvale {

namespace {
constexpr qsizetype kAccessCodeLength = 8;
}

const ScanQrcodePayload ScanQrcodePayload::invalid{ScanQrcodePayloadKind::invalid, std::nullopt};

ScanQrcodePayload ScanQrcodePayload::accessCode(const QString& code) {
    return ScanQrcodePayload(ScanQrcodePayloadKind::accessCode, code);
}

ScanQrcodePayload ScanQrcodePayload::parse(const QString& text) {
    const QString code = normalizeLumvaleCode(text);
    // Checked on the normalised text, since the raw scan may be longer.
    if (code.size() != kAccessCodeLength) return invalid;
    return accessCode(code);
}

}  // namespace lumvale
