/*
 * Computes an MD5 digest in one OpenSSL call and returns it as hexadecimal text.
 */
#include "app/utils/md5_hex.h"

#include "app/utils/text_util.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace lumvale {

std::string md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 digest failed");
    }
    // Only the first 16 bytes of the larger buffer are filled, giving 32 digits.
    return text_util::lowerHex(std::string_view(reinterpret_cast<const char*>(digest), size));
}

}  // namespace lumvale
