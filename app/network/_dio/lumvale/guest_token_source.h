#pragma once
// Where the control-plane client gets a new guest token when the control plane
// rejects the stored one. The guest session implements it; the client receives
// it by constructor, so the transport never reaches up into the services.
#include "app/network/_dio/lumvale/base_response.h"
#include "base/async/future.h"
#include "base/json.h"

#include <optional>
#include <string>

namespace lumvale {

class GuestTokenSource {
public:
    virtual ~GuestTokenSource() = default;
    // Asks for a new guest token; the clock toast only when `showTimestampError`.
    virtual base::Future<BaseResponse<base::Json>> renewGuestToken(bool showTimestampError) = 0;
    // Keeps the guest token (none clears it).
    virtual base::Future<void> storeGuestToken(std::optional<std::string> token) = 0;
    // What a failed renewal leaves behind (a new registration when the client is unknown).
    virtual base::Future<void> handleRenewalFailure(ResponseEnvelope response) = 0;
};

}  // namespace lumvale
