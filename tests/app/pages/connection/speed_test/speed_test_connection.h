#pragma once
// The speed test's side of a connected session on the stand-ins: the connect info
// the control plane gives, with its connection entries.
#include "app/network/_models/network_connect_info_m.h"
#include "tests/app/network/session/network_session_fixture.h"

#include <string>
#include <vector>

namespace test {

inline lumvale::NetworkConnectInfoM speedTestConnectInfo(const std::string& networkId,
                                                         const std::vector<std::string>& targets) {
    lumvale::NetworkConnectInfoM info = network(networkId);
    lumvale::ConnectionInfo connections;
    for (const std::string& target : targets) {
        lumvale::Connection connection;
        connection.target = target;
        connections.connection.push_back(connection);
    }
    info.connectionInfo = connections;
    return info;
}

}  // namespace test
