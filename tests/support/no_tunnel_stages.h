#pragma once
// The platform side of the tunnel plug-in's stage channel for tests that build the
// application's tunnel runtime without the plug-in: it takes the runtime's listen (the
// runtime listens from its start) and sends no stage. Without it the listen fails, and its
// error reaches no listener but the process's uncaught-error report, in every such test.
// A test that plays the plug-in itself sets its own handlers on the messenger, which take
// the channel over. Thread rule: the GUI thread, as the messenger's.
#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/plugins/tunnel_plugin_channels.h"

#include <memory>
#include <optional>

namespace test {

class NoTunnelStages {
public:
    explicit NoTunnelStages(engine::BinaryMessenger& platform) : _stages(platform, engine::tunnel_plugin::kStageChannel) {
        _stages.setStreamHandler(std::make_shared<Silent>());
    }

private:
    class Silent final : public engine::StreamHandler {
    public:
        std::optional<engine::StreamHandlerError> onListen(const engine::EncodableValue&,
                                                           std::unique_ptr<engine::EventSink>) override {
            return std::nullopt;
        }
        std::optional<engine::StreamHandlerError> onCancel(const engine::EncodableValue&) override { return std::nullopt; }
    };

    engine::EventChannel _stages;
};

}  // namespace test
