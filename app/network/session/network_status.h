#pragma once
// The coarse connection status that screens show and that older parts keep. It
// lives beside the session, which derives it, so that the session never reaches
// up into the screens; the screens take it from here.
#include <string>

namespace lumvale {

// The order is part of the interface.
enum class NetworkStatus {
    connecting,
    disconnecting,
    connected,
    disconnected,
    denied,
    cloudError,
    localError,
    stop,
    remove,
};

// "NetworkStatus." followed by the value's name, as log lines write it.
std::string toString(NetworkStatus status);

}  // namespace lumvale
