#pragma once
// The connection adapter of every control-plane client. A URI of a maintenance
// host (the control plane, the update metadata) never goes through a proxy: its
// connection races the connection by host name against direct connections to up
// to four known addresses, each doing its own TLS with the URI's host as the
// certificate name, and the first ready socket carries the request. Every other
// URI follows the environment's proxy settings and connects normally.
//
// Thread rule: UI thread only. The bypass resolver and the known addresses belong
// to the owner, whose lifetime the adapter watches: a race still running when the
// owner goes ends as cancelled at its next step, reaching neither. Not guaranteed:
// the connections of such a race are closed only as their attempts end.
#include "app/network/_dio/base/http_client_adapter.h"
#include "app/network/_dio/lumvale/control_plane_connection_trace.h"
#include "base/async/clock.h"
#include "base/async/lifetime.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class AppGlobalData;
class BypassResolver;

class ControlPlaneHttpClientAdapter : public HttpClientAdapter {
public:
    // The head start of the connection by host name before the known addresses are tried.
    static constexpr base::Duration kDomainHeadStart{500};
    static constexpr base::Duration kCachedAttemptLimit{2000};
    static constexpr std::size_t kMaxCachedAddresses = 4;

    // `owner` ends when `routes` and `known` go.
    ControlPlaneHttpClientAdapter(BypassResolver& routes, AppGlobalData& known, base::LifetimeWatch owner);
    // The connection factory refers to this adapter.
    ControlPlaneHttpClientAdapter(const ControlPlaneHttpClientAdapter&) = delete;
    ControlPlaneHttpClientAdapter& operator=(const ControlPlaneHttpClientAdapter&) = delete;

    // The connection factory: TCP to the proxy when there is one, the race for a
    // maintenance URI, else a normal connection.
    ConnectionTask _connect(const QUrl& uri, const std::optional<ProxyTarget>& proxy);
    // TLS to the URI's host and port for "https", else TCP, with the platform's checks.
    static ConnectionTask connectNormally(const QUrl& uri);
    // The race; cancelling its task ends the race.
    ConnectionTask startControlPlaneConnection(const QUrl& uri, const std::vector<std::string>& addresses,
                                               std::shared_ptr<ControlPlaneConnectionTrace> trace);
    // TCP to `address` at the URI's port; for "https" then TLS over that socket,
    // the URI's host being the name the certificate must match.
    static ConnectionTask _startPinnedConnect(const std::string& address, const QUrl& uri);
    // A newly working API address goes first in the known addresses and is stored.
    void _recordSuccessfulIp(const std::string& address);

private:
    void _createHttpClient();

    BypassResolver& _routes;
    AppGlobalData& _known;
    base::LifetimeWatch _owner;
};

}  // namespace lumvale
