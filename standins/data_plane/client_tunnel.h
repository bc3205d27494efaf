#pragma once
// The client's real WireGuard interface in a run's client namespace:
// `wireguard-go`, its address, MTU and routes set with `ip`, and the DNS
// servers written into the namespace's resolver file (in place, so a
// bind-mount of it stays valid) and restored on stop. The run may belong to
// this process or to another one that started this process inside the
// client namespace (fromEnvironment).
//
// Thread rule: one caller at a time (the engine stand-in's device lock).
#include "standins/data_plane/data_plane_run.h"
#include "standins/data_plane/wireguard_go_interface.h"
#include "standins/tunnel_engine/real_tunnel.h"

#include <memory>
#include <set>

namespace lumvale::standin {

class ClientTunnel final : public RealTunnel {
public:
    // Names the client namespace of a running data-plane run to a client
    // started inside it.
    static constexpr const char* kNamespaceVariable = "LUMVALE_DATA_PLANE_NAMESPACE";

    explicit ClientTunnel(ClientSide side) : _side(std::move(side)) {}
    ~ClientTunnel() override { stop(); }

    // The tunnel in the client namespace kNamespaceVariable names; none when it
    // is unset. Throws std::runtime_error when it names no live run's client namespace.
    static std::unique_ptr<ClientTunnel> fromEnvironment();

    void start(std::string_view setText, const TunnelInterfaceSettings& settings) override;
    int apply(std::string_view setText) override;
    std::string getText() const override;
    void route(const std::vector<std::string>& allowedIps) override;
    void stop() override;

    // The running interface's name ("" when stopped).
    std::string interfaceName() const { return _interface ? _interface->name() : std::string(); }
    std::string socketPath() const { return _interface ? _interface->socketPath() : std::string(); }

private:
    const ClientSide _side;
    int _started = 0;
    std::unique_ptr<WireGuardGoInterface> _interface;
    std::set<std::string> _routes;
    std::optional<std::string> _savedResolver;
};

}  // namespace lumvale::standin
