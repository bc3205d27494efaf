// Arbitrary bytes as a clipboard text, read both as UTF-8 and as UTF-16: the
// invitation parser must never crash, and whatever it accepts carries a code
// of exactly eight A-Z/0-9 characters and a 64-digit lower-case fingerprint.
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_invitation.h"
#include "fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool allOf(const QString& text, qsizetype size, bool (*accepted)(char16_t)) {
    if (text.size() != size) return false;
    for (const QChar c : text) {
        if (!accepted(c.unicode())) return false;
    }
    return true;
}

void check(const QString& text) {
    const auto invitation = lumvale::ClipboardAccessCodeInvitation::tryParse(text);
    if (!invitation) return;
    const auto codeCharacter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); };
    const auto hexDigit = [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); };
    if (!allOf(invitation->code(), 8, codeCharacter)) std::abort();
    if (!allOf(invitation->fingerprint(), 64, hexDigit)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::asTexts(data, size, check);
    return 0;
}
