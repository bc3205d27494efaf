#pragma once
// The rounds' IPv6 source lookup, answered by the tunnel plug-in on its
// control channel ("resolveP2PIpv6Source"). The query is no tunnel operation,
// so it needs none of the operation authority the plug-in's own channel
// object keeps: it is called on the control channel directly.
//
// Thread rule: the UI thread's loop (where the messenger lives). A lookup
// keeps its resolver alive while it runs; the messenger must outlive it, as
// it outlives every channel of the application.
#include "app/awg/p2p/p2p_ipv6_source_resolver.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"

#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class TunnelPluginIpv6SourceChannel final : public P2PIpv6SourceChannel {
public:
    explicit TunnelPluginIpv6SourceChannel(engine::BinaryMessenger& messenger);
    // Fails with the plug-in's error; a reply that is not a map comes back as
    // its JSON form, which the resolver refuses.
    base::Future<base::Json> resolveP2PIpv6Source(base::Json arguments) override;

private:
    engine::MethodChannel _control;
};

using P2PIpv6SourceLookup = std::function<base::Future<std::optional<std::string>>(std::string destination)>;

// What the tunnel runtime hands its rounds: the native resolver over the
// plug-in, or none where the platform has no native resolver.
P2PIpv6SourceLookup tunnelPluginIpv6SourceLookup(engine::BinaryMessenger& messenger, base::Clock& clock,
                                                 P2PModuleLog log);

}  // namespace lumvale
