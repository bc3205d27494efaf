#pragma once
// Endpoint labels: how an HTTP event names a request without writing its path.
#include <QUrl>

#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

struct LoganHttpEndpoint {
    std::string_view path;
    std::string_view label;
};

class LoganHttpPersistencePolicy {
public:
    // The endpoint catalogue: request path to label, in catalogue order.
    static const std::vector<LoganHttpEndpoint>& catalogue();

    // True for every label an endpoint can have: a catalogue label, "publicIpProbe",
    // "deviceExitIp", "appVersion", or "other-" and 12 lower-case hexadecimal digits.
    static bool isEndpointLabel(std::string_view label);

    // The tests of a URI below read the service catalogue and the deployment
    // settings, so they are defined with the HTTP side (network/_dio/logan); the log
    // itself only receives their answers.

    // The label that names `uri` in an event: its catalogue label, "appVersion",
    // "deviceExitIp", "publicIpProbe", or "other-" and the first 12 hexadecimal
    // digits of the SHA-256 of its path.
    static std::string endpoint(const QUrl& uri);
    // Whether `uri` is the version manifest of the current server environment.
    static bool isAppVersionUri(const QUrl& uri);
    // Whether `uri` is one that screens poll: the hub's network summary, the gateway
    // device's exit-address service, or one of the public-address services.
    static bool isPollingUri(const QUrl& uri);
};

}  // namespace lumvale
