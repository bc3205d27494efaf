#pragma once
// The MD5 digest of a text, as the control plane's signatures and the support serial use
// it (not for secrets).
#include <string>
#include <string_view>

namespace lumvale {

// The lower-case hexadecimal MD5 of `bytes`. Thread-safe. Throws std::runtime_error when
// the crypto library refuses the digest.
std::string md5Hex(std::string_view bytes);

}  // namespace lumvale
