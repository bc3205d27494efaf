// Arbitrary bytes as the text of a scanned QR code, read both as UTF-8 and as UTF-16:
// the access-code rules must never crash, and what they give is well formed: a scanned
// code is exactly eight letters A-Z from a text without digits, the normal forms keep
// only their characters and stay as they are when normalised again, and the display
// form of a code is its two halves around a hyphen.
#include "app/pages/connection/join/scan_qrcode/scan_qrcode_payload.h"
#include "app/utils/lumvale_code.h"
#include "fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool onlyOf(const QString& text, bool digits) {
    for (const QChar c : text) {
        const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!letter && !(digits && digit)) return false;
    }
    return true;
}

void check(const QString& text) {
    const QString code = lumvale::normalizeLumvaleCode(text);
    if (!onlyOf(code, false) || lumvale::normalizeLumvaleCode(code) != code) std::abort();
    const QString accessCode = lumvale::normalizeLumvaleAccessCode(text);
    if (!onlyOf(accessCode, true) || lumvale::normalizeLumvaleAccessCode(accessCode) != accessCode) std::abort();

    const lumvale::ScanQrcodePayload payload = lumvale::ScanQrcodePayload::parse(text);
    const bool scanned = payload.kind() == lumvale::ScanQrcodePayloadKind::accessCode;
    if (scanned != payload.code().has_value()) std::abort();
    if (scanned && (payload.code()->size() != 8 || *payload.code() != code)) std::abort();

    const QString formatted = lumvale::formatLumvaleCode(text);
    if (code.size() == 8 ? formatted != code.left(4) + QLatin1Char('-') + code.right(4) : formatted != code) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::asTexts(data, size, check);
    return 0;
}
