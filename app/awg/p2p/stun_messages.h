#pragma once
// The two datagrams of the address mapping exchange with the cloud relay: the
// request naming this host's key and the relay port, and the relay's reply
// naming the address and port it saw. Plain values; any thread.
#include "base/json.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace lumvale {

struct StunRequest {
    std::string publicKey;
    std::string port;
    base::Json toJson() const { return base::Json{{"publicKey", publicKey}, {"port", port}}; }
};

struct StunResponse {
    std::string clientIP;
    std::string clientPort;
    // Throws StunFormatError unless `datagram` is a UTF-8 JSON object with text
    // "clientIP" and "clientPort".
    static StunResponse decode(std::string_view datagram);
};

class StunFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace lumvale
