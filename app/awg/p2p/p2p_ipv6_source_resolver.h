#pragma once
// Which local IPv6 address routes toward a destination, as the tunnel plug-in
// answers it ("resolveP2PIpv6Source" on the tunnel control channel). The
// answer is only used when it is a global address; a missing, failing or late
// answer gives none.
//
// Thread rule: the UI thread's loop (where the channel lives).
#include "app/awg/p2p/stun_helper.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/json.h"

#include <optional>
#include <string>

namespace lumvale {

// The one method of the tunnel control channel this resolver calls. The
// channel's adapter implements it; the reply is the method's map, copied.
class P2PIpv6SourceChannel {
public:
    virtual ~P2PIpv6SourceChannel() = default;
    // Fails with the channel's error (a platform error, a missing method).
    virtual base::Future<base::Json> resolveP2PIpv6Source(base::Json arguments) = 0;
};

// True on this client's platforms.
bool usesNativeP2PIpv6SourceResolver();

class P2PIpv6SourceResolver {
public:
    static constexpr base::Duration kReplyLimit{3000};

    P2PIpv6SourceResolver(P2PIpv6SourceChannel& channel, base::Clock& clock, P2PModuleLog log)
        : _channel(channel), _clock(clock), _log(std::move(log)) {}

    // The canonical global IPv6 address, or absent; never fails.
    base::Future<std::optional<std::string>> resolveNativeP2PIpv6Source(std::string destination);

private:
    P2PIpv6SourceChannel& _channel;
    base::Clock& _clock;
    P2PModuleLog _log;
};

}  // namespace lumvale
