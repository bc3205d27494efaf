/*
 * Writes a status as log text by choosing the bare name in a switch and putting the type's prefix
 * in front, so stop becomes "NetworkStatus.stop".
 */
#include "app/network/session/network_status.h"

namespace lumvale {

std::string toString(NetworkStatus status) {
    // Stays empty for a value outside the enumerators, which is then written as the prefix alone.
    const char* name = "";
    switch (status) {
        case NetworkStatus::connecting: name = "connecting"; break;
        case NetworkStatus::disconnecting: name = "disconnecting"; break;
        case NetworkStatus::connected: name = "connected"; break;
        case NetworkStatus::disconnected: name = "disconnected"; break;
        case NetworkStatus::denied: name = "denied"; break;
        case NetworkStatus::cloudError: name = "cloudError"; break;
        case NetworkStatus::localError: name = "localError"; break;
        case NetworkStatus::stop: name = "stop"; break;
        case NetworkStatus::remove: name = "remove"; break;
    }
    return std::string("NetworkStatus.") + name;
}

}  // namespace lumvale
