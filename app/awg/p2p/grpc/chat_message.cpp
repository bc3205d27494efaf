#include "app/awg/p2p/grpc/chat_message.h"

#include "base/json.h"

namespace lumvale {

std::string chatEnvelope(std::int64_t id, std::string_view type, std::string_view text) {
    base::Json envelope = base::Json::object();
    envelope["id"] = id;
    envelope["type"] = std::string(type);
    envelope["text"] = std::string(text);
    // A body that is not valid UTF-8 must not throw on its way out.
    return envelope.dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

}  // namespace lumvale
