#pragma once
// The short code of an error, as the diagnostic log lines of the cloud API
// client, the tunnel runtime and the P2P path write it. The P2P path reaches
// it as CloudVerificationDiagnostics::errorCode.
#include <exception>
#include <string>

namespace lumvale {

// "TIMEOUT" for a time-out; "UNSUPPORTED" for a platform call the host does
// not implement; "SOCKET_" and the operating-system error code (or "UNKNOWN")
// for a socket error; a platform error's own code when it is upper case
// ([A-Z][A-Z0-9_]{0,63}); else "EXCEPTION".
std::string cloudVerificationErrorCode(std::exception_ptr error);

}  // namespace lumvale
