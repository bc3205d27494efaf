#pragma once
// One field of a P2P control message as a log fragment that never shows a key
// or a long text: addresses and ports as they are, keys as a short hash,
// anything else redacted. Any thread.
#include "base/json.h"

#include <string>
#include <string_view>

namespace lumvale {

// "<F>Present=... <F>Type=... <F>Value=... [<F>Hash=...] [<F>Chars=...]"
std::string p2pProtocolField(const base::Json& message, std::string_view field);

}  // namespace lumvale
