#pragma once
// The application's side of the tunnel plug-in: its control channel (method
// calls) and its stage channel (events). Adds each method's fixed arguments,
// checks and converts the replies, decodes stages, and keeps track of which
// native operation is authoritative, so that the reply or a stage of a
// superseded or cancelled operation is never taken for the current one.
//
// One instance per process, built by the application's owner. UI thread only;
// several calls may be in flight at once and share the authority state, whose
// order is the order in which the calls were issued. Platform errors of the
// plug-in reach the caller unchanged (engine::PlatformException). It does not
// retry, time out or serialise calls: callers do. A start, stop or update
// whose operation loses authority ends at once with StaleVpnOperationException,
// without waiting for a reply the plug-in may never send; a late reply is dropped.
#include "base/async/future.h"
#include "base/async/stream.h"
#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "tunnel_plugin/vpn_operation_authority.h"
#include "tunnel_plugin/vpn_stage.h"
#include "tunnel_plugin/vpn_update_capabilities.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

struct VpnStartRequest {
    engine::EncodableList bypassTargets;  // one map per bypass target
    int grpcPort = 0;                     // the application's loopback gRPC server, 1..65535
    std::string serverAddress;            // the first peer's endpoint, or ""
    std::string wgQuickConfig;            // the tunnel configuration text
    std::optional<std::string> operationId;
};

struct VpnUpdateRequest {
    engine::EncodableList bypassTargets;
    std::int64_t configVersion = 0;  // positive
    std::vector<std::string> excludeApiIps;
    std::string serverAddress;
    std::string wgQuickConfig;
    std::optional<std::string> operationId;
};

class TunnelPluginChannel {
public:
    explicit TunnelPluginChannel(engine::BinaryMessenger& messenger);
    TunnelPluginChannel(const TunnelPluginChannel&) = delete;
    TunnelPluginChannel& operator=(const TunnelPluginChannel&) = delete;

    base::Future<void> initialize();
    // The reply as it came (text, map, false, none). Fails with
    // TunnelArgumentError for a port outside 1..65535 before anything is sent,
    // with StaleVpnOperationException when the operation lost authority, and
    // with the platform error "NATIVE_START_FAILED" for a text other than
    // "success" (any letter case) or blank.
    base::Future<engine::EncodableValue> startVpn(VpnStartRequest request);
    base::Future<void> stopVpn(std::optional<std::string> operationId = std::nullopt,
                               bool preserveUserIntent = false);
    // A map (a JSON text reply is decoded) or whatever else the plug-in sent.
    base::Future<engine::EncodableValue> updateVpn(VpnUpdateRequest request);
    base::Future<VpnStage> stage();
    // Marks the id cancelled before the call is sent.
    base::Future<void> cancelOperation(std::string operationId);
    // The engine's runtime configuration as UAPI get text, or none.
    base::Future<std::optional<std::string>> getRuntimeConfiguration();
    base::Future<std::optional<int>> getRuntimeListenPort();
    base::Future<std::optional<int>> getBootstrapGrpcPort();
    base::Future<VpnUpdateCapabilities> getCapabilities();
    base::Future<void> repairVpnService();
    base::Future<engine::EncodableMap> bypassHttpRequest(engine::EncodableMap request);
    base::Future<engine::EncodableMap> bypassUdpRequest(engine::EncodableMap request);

    // The plug-in's stages, without those of superseded or cancelled
    // operations and without repeats. The stage channel is listened to on the
    // first call; a refused listen arrives as the stream's error.
    base::Stream<VpnStage> vpnStageSnapshot();

private:
    // Shared with calls in flight, which may complete after this object is gone.
    struct Shared {
        VpnOperationAuthority authority;
    };

    base::Future<engine::EncodableValue> call(const std::string& method,
                                              engine::EncodableValue arguments = engine::EncodableValue());
    // The reply to a call of a tracked operation, or StaleVpnOperationException
    // as soon as the operation loses authority.
    base::Future<engine::EncodableValue> trackedCall(const std::string& method, engine::EncodableValue arguments,
                                                     const std::optional<std::string>& operationId);
    void onStageEvent(const engine::EncodableValue& event);

    engine::MethodChannel _control;
    engine::EventChannel _stageEvents;
    std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
    std::shared_ptr<base::StreamController<VpnStage>> _stages =
        std::make_shared<base::StreamController<VpnStage>>();
    base::StreamSubscription _stageSubscription;
    bool _listening = false;
    std::optional<VpnStage> _lastStage;
};

}  // namespace lumvale
