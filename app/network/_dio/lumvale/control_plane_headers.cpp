/*
 * Tells which paths need the user token and builds the token and Signature headers. The token
 * comes from whatever is registered at that moment, and the signature encrypts the clock reading
 * of that call, so each set of headers carries its own time.
 */
#include "app/network/_dio/lumvale/control_plane_headers.h"

#include "app/network/_dio/lumvale/control_plane_tokens.h"
#include "app/utils/rsa_util.h"
#include "base/async/clock.h"

#include <array>
#include <chrono>

namespace lumvale {

namespace {

constexpr std::array<std::string_view, 4> kUserTokenPrefixes = {"/cloud-", "/sdwan/mobile/user", "/sdwan/m-iprb/",
                                                                 "/inc/m-lumvale/device/"};

}  // namespace

bool isUserTokenPath(std::string_view path) {
    // A prefix match: "/cloud-x" passes through "/cloud-". A path shorter than a prefix yields a
    // shorter piece and simply does not match.
    for (std::string_view prefix : kUserTokenPrefixes) {
        if (path.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

std::string signatureTimestamp() {
    const auto sinceEpoch = base::clock().now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
}

HttpHeaders controlPlaneHeaders(bool userToken) {
    std::string token;
    if (const ControlPlaneTokens* tokens = ControlPlaneTokens::registered()) {
        token = (userToken ? tokens->userToken() : tokens->guestToken()).value_or("");
    }
    // Signing failure throws, so no headers go out without a signature.
    const RsaEncryption signature = RSAUtil::encrypt(signatureTimestamp());
    if (!signature) throw RequestSigningError("Cannot sign the request: " + signature.error);
    return HttpHeaders{{"token", token}, {"Signature", *signature.base64}};
}

}  // namespace lumvale
