#pragma once
// Endpoint labels: how an HTTP event names a request without writing its path.
#include <string_view>
#include <vector>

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
};
