#pragma once
// The text of a failed sign-up code request.
#include "app/network/servers/network/cloud/cloud_service.h"

#include <string>

namespace lumvale {

class TranslationPort;

// -2006 (the address has an account) gives its own text; otherwise the reply's message
// trimmed, or the network hint when that is empty.
std::string resolveSignUpSendCodeFailureMessage(const CloudService::Response& reply, const TranslationPort& texts);

}  // namespace lumvale
