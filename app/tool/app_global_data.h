#pragma once
// Process-wide state of the control-plane connection, in memory only (the stored copy
// of the addresses is the network store's).
#include <string>
#include <vector>

namespace lumvale {

class AppGlobalData {
public:
    // Known addresses of the API host, newest working first.
    static inline std::vector<std::string> serverIps;
    // The API address that worked last; empty until one did.
    static inline std::string lastServerIp;
};

}  // namespace lumvale
