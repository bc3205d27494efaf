#pragma once
// Paths of the network service that other parts reach without a call of it.
#include <string>

namespace lumvale {

class SdwanApi {
public:
    // The version manifest's path on the update host: the release manifest in the
    // release environment, the test manifest in every other one.
    static std::string appVersionUrl();
};

}  // namespace lumvale
