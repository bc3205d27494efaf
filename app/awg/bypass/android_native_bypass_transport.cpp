/*
 * Gives control-plane transport failures their code names and their exception text, which joins
 * the name and the message, and answers that HTTP does not take the plug-in.
 */
#include "app/awg/bypass/android_native_bypass_transport.h"

namespace lumvale {

namespace {

std::string textOf(ControlPlaneTransportErrorCode code, const std::string& message) {
    return "ControlPlaneTransportFailure(ControlPlaneTransportErrorCode." +
           std::string(controlPlaneTransportErrorCodeName(code)) + ", " + message + ")";
}

}  // namespace

std::string_view controlPlaneTransportErrorCodeName(ControlPlaneTransportErrorCode code) {
    // Without a default label the compiler can warn about an enumerator that has no name here; the
    // return after the switch serves values outside the enumeration.
    switch (code) {
        case ControlPlaneTransportErrorCode::noNetwork: return "noNetwork";
        case ControlPlaneTransportErrorCode::noPhysicalNetwork: return "noPhysicalNetwork";
        case ControlPlaneTransportErrorCode::networkBindFailed: return "networkBindFailed";
        case ControlPlaneTransportErrorCode::dnsFailed: return "dnsFailed";
        case ControlPlaneTransportErrorCode::connectTimeout: return "connectTimeout";
        case ControlPlaneTransportErrorCode::tlsFailed: return "tlsFailed";
        case ControlPlaneTransportErrorCode::httpIoFailed: return "httpIoFailed";
        case ControlPlaneTransportErrorCode::unknown: return "unknown";
    }
    return "unknown";
}

// The base class is initialised before the members, so the text is built while the message is
// still whole; moving it earlier would leave the text empty. An empty message is replaced in both
// places.
ControlPlaneTransportFailure::ControlPlaneTransportFailure(ControlPlaneTransportErrorCode errorCode,
                                                           std::string errorMessage)
    : std::runtime_error(textOf(errorCode, errorMessage.empty() ? "Control plane unavailable" : errorMessage)),
      _errorCode(errorCode),
      _errorMessage(errorMessage.empty() ? "Control plane unavailable" : std::move(errorMessage)) {}

base::Future<bool> AndroidNativeBypassTransport::shouldUseHttp() { co_return false; }

}  // namespace lumvale
