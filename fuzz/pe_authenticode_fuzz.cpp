// Arbitrary bytes as a downloaded installer: reading the PE image, its
// certificate table, the PKCS#7 signature and the signed content, and the whole
// Authenticode check over them must neither crash nor hang, and nothing made of
// fuzzed bytes may pass the check (no trust anchor signs these).
#include "app/update/openssl_authenticode_check.h"
#include "app/update/pe_authenticode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace lumvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const OpenSslAuthenticodeCheck check("Lumvale");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const MemoryPeSource image(bytes);
    try {
        const PeSignatureLayout layout = readPeSignature(image);
        std::int64_t digested = 0;
        forEachDigestedBlock(image, layout, [&](std::string_view block) { digested += static_cast<std::int64_t>(block.size()); });
        if (digested > image.size()) std::abort();
    } catch (const PeFormatError&) {
    }
    try {
        const SpcIndirectData content = readSpcIndirectData(bytes);
        if (content.signedBytes.data() < bytes.data() || content.signedBytes.data() + content.signedBytes.size() > bytes.data() + bytes.size()) {
            std::abort();
        }
    } catch (const PeFormatError&) {
    }
    if (!check.refusalOf(image)) std::abort();
    return 0;
}
