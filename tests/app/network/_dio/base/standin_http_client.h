#pragma once
// A bare HTTP client aimed at a control-plane stand-in over TLS on loopback, with
// the control-plane client's time-outs and JSON content type but none of its
// interceptors: tests of the transport and of single interceptors start here.
#include "app/network/_dio/base/http_client.h"
#include "standins/control_plane/control_plane_standin.h"

#include <chrono>
#include <string>

using namespace lumvale;

namespace test {

struct StandinHttpClient {
    static constexpr base::Duration kLimit = std::chrono::milliseconds(10000);

    StandinHttpClient() {
        client.options.baseUrl = "https://localhost:" + std::to_string(port);
        client.options.timeouts = {kLimit, kLimit, kLimit};
        client.options.contentType = "application/json";
    }

    ControlPlaneStandin standin{sharedTestAuthority(), {.checkRequests = false}};
    quint16 port = standin.listen();
    HttpClient client;
};

}  // namespace test
