/*
 * Connects the IPv6 source resolver to the tunnel plug-in. The channel class translates JSON to
 * the plug-in's value type and back, and the factory returns a function that shares one channel
 * and resolver among its lookups.
 */
#include "app/awg/p2p/tunnel_plugin_ipv6_source.h"

#include "engine/plugins/tunnel_plugin_channels.h"
#include "tunnel_plugin/encodable_json.h"

#include <memory>
#include <utility>

namespace lumvale {
namespace {

// The plug-in's channel and the resolver over it, kept together.
struct TunnelPluginIpv6Source {
    TunnelPluginIpv6Source(engine::BinaryMessenger& messenger, base::Clock& clock, P2PModuleLog log)
        : channel(messenger), resolver(channel, clock, std::move(log)) {}
    // Must stay declared before the resolver, which is built from it: members are constructed in
    // this order and destroyed in reverse.
    TunnelPluginIpv6SourceChannel channel;
    P2PIpv6SourceResolver resolver;
};

// Holds the source until its lookup ends, even when the lookup's caller is gone.
base::Future<std::optional<std::string>> lookupHolding(std::shared_ptr<TunnelPluginIpv6Source> source,
                                                       std::string destination) {
    // The source parameter lives in the coroutine's frame, so the resolver survives until the
    // reply even if the lookup function has been dropped.
    const base::Future<std::optional<std::string>> resolving =
        source->resolver.resolveNativeP2PIpv6Source(std::move(destination));
    co_return co_await resolving;
}

}  // namespace

TunnelPluginIpv6SourceChannel::TunnelPluginIpv6SourceChannel(engine::BinaryMessenger& messenger)
    : _control(messenger, engine::tunnel_plugin::kControlChannel) {}

base::Future<base::Json> TunnelPluginIpv6SourceChannel::resolveP2PIpv6Source(base::Json arguments) {
    const base::Future<engine::EncodableValue> reply =
        _control.invokeMethod("resolveP2PIpv6Source", encodableFromJson(arguments));
    co_return jsonFromEncodable(co_await reply);
}

P2PIpv6SourceLookup tunnelPluginIpv6SourceLookup(engine::BinaryMessenger& messenger, base::Clock& clock,
                                                 P2PModuleLog log) {
    // An empty function, not one that fails; calling it would throw std::bad_function_call, so
    // test it first.
    if (!usesNativeP2PIpv6SourceResolver()) return {};
    auto source = std::make_shared<TunnelPluginIpv6Source>(messenger, clock, std::move(log));
    return [source](std::string destination) { return lookupHolding(source, std::move(destination)); };
}

}  // namespace lumvale
