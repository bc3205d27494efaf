#pragma once

#include <cstdint>
#include <string>

namespace lumvale::standin {

// What the tunnel plug-in stand-in asks of the simulated tunnel engine behind
// it. The plug-in half owns the channels; the engine half owns the peer table
// and the gRPC client that connects back to the application. Called on the
// thread that serves the plug-in's channels; an implementation hands the work
// to its own thread and never blocks the caller.
class TunnelEngineHooks {
public:
    virtual ~TunnelEngineHooks() = default;

    // The plug-in's "start" was accepted: build the device from the tunnel
    // configuration text and connect to the application's loopback gRPC
    // server at grpcPort.
    virtual void engineStart(const std::string& configText, std::int32_t grpcPort) = 0;
    // The plug-in's "stop": close the stream and forget the device.
    virtual void engineStop() = 0;
    // The device as UAPI get text ("private_key=" first, "errno=0" last).
    virtual std::string runtimeConfigurationText() const = 0;
    virtual std::int32_t runtimeListenPort() const = 0;
};

}  // namespace lumvale::standin
