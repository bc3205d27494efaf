/*
 * Turns the public-address service's HTTP reply into the address it reports, throwing on an
 * unusable reply so that publicIp can log the reason and give none.
 */
#include "app/network/_models/public_ip_reply.h"

#include "app/network/_models/model_json.h"

#include <stdexcept>

namespace lumvale {

std::optional<std::string> publicIpFromReply(const PlainHttpReply& reply) {
    if (reply.status != 200) throw std::runtime_error("Failed to load IP address");
    const std::optional<base::Json> body = base::json::parse(reply.body);
    if (!body || !body->is_object()) throw std::runtime_error("the reply is not a JSON object");
    return model_json::text(*body, "ip");
}

}  // namespace lumvale
