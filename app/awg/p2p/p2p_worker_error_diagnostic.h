#pragma once
// The log fragment that both sides of the P2P control transport write for a
// failure: its kind, a coarse summary, a hash of its text, the OS error code
// and where it happened. It never contains the error's text, which may carry
// addresses or keys.
#include <exception>
#include <optional>
#include <string>

namespace lumvale {

// The error's text form as a failure report shows it ("Bad state: ..." for a
// state error); the input of the summary and the hash.
std::string p2pErrorText(std::exception_ptr error);

// "errorType=... errorSummary=... errorHash=... osErrorCode=... errorChars=...
// stackLocations=..."; `stack` is a captured stack trace, when there is one.
std::string p2pWorkerErrorDiagnostic(std::exception_ptr error, const std::optional<std::string>& stack = std::nullopt);

}  // namespace lumvale
