#pragma once
// Carrying control-plane requests through the tunnel plug-in on a socket kept
// outside the tunnel is a mobile facility; this client never uses it, but the
// failure it reports is a type that callers inspect.
#include "base/async/future.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace lumvale {

enum class ControlPlaneTransportErrorCode {
    noNetwork,
    noPhysicalNetwork,
    networkBindFailed,
    dnsFailed,
    connectTimeout,
    tlsFailed,
    httpIoFailed,
    unknown,
};

std::string_view controlPlaneTransportErrorCodeName(ControlPlaneTransportErrorCode code);

// Travels as the error inside a transport error of the HTTP client.
class ControlPlaneTransportFailure : public std::runtime_error {
public:
    ControlPlaneTransportFailure(ControlPlaneTransportErrorCode errorCode, std::string errorMessage);

    ControlPlaneTransportErrorCode errorCode() const { return _errorCode; }
    const std::string& errorMessage() const { return _errorMessage; }

private:
    ControlPlaneTransportErrorCode _errorCode;
    std::string _errorMessage;
};

class AndroidNativeBypassTransport {
public:
    // Whether control-plane HTTP goes through the plug-in: never on this client.
    static base::Future<bool> shouldUseHttp();
};

}  // namespace lumvale
