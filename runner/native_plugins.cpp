#include "runner/native_plugins.h"

namespace runner {

const std::vector<NativePlugin>& NativePlugins() {
    static const std::vector<NativePlugin> plugins;
    return plugins;
}

void RegisterNativePlugins(engine::Engine& engine, const std::vector<NativePlugin>& plugins) {
    for (const auto& plugin : plugins) engine.pluginRegistry().addPlugin(plugin.registrarName, plugin.create(engine));
}

}  // namespace runner
