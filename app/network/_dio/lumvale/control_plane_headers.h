#pragma once
// The two headers every control-plane request carries: `token` and `Signature`.
#include "app/network/_dio/base/http_headers.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace lumvale {

// Paths on which the control plane expects the signed-in user's token.
bool isUserTokenPath(std::string_view path);

// The current time (process clock) in microseconds since the Unix epoch, in decimal.
std::string signatureTimestamp();

class RequestSigningError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exactly {token, Signature}: the user token when `userToken`, else the guest
// token ("" when absent or no storage is registered), and the encrypted current
// time. Throws RequestSigningError when the time cannot be encrypted.
HttpHeaders controlPlaneHeaders(bool userToken);

}  // namespace lumvale
