#pragma once
// Reading the public-address service's reply: the address it says this host has.
#include "app/network/_dio/base/plain_http_client.h"

#include <optional>
#include <string>

namespace lumvale {

// The text of the "ip" member of a 200 reply whose body is a JSON object; none when the
// member is absent. Throws std::runtime_error for another status, a body that is not a
// JSON object, or an "ip" that is not a text. Pure: any thread.
std::optional<std::string> publicIpFromReply(const PlainHttpReply& reply);

}  // namespace lumvale
