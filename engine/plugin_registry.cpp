/*
 * Keeps plug-ins in a list searched by name from the front, whose order also decides their
 * release.
 */
#include "engine/plugin_registry.h"

#include <stdexcept>

namespace engine {

Plugin::~Plugin() = default;

// Pops from the back because a vector does not promise the order in which it destroys its
// elements.
PluginRegistry::~PluginRegistry() {
    while (!_plugins.empty()) _plugins.pop_back();
}

void PluginRegistry::addPlugin(std::string registrarName, std::unique_ptr<Plugin> plugin) {
    if (find(registrarName) != nullptr) throw std::logic_error("plug-in registered twice: " + registrarName);
    _plugins.emplace_back(std::move(registrarName), std::move(plugin));
}

Plugin* PluginRegistry::find(std::string_view registrarName) const {
    for (const auto& [name, plugin] : _plugins) {
        if (name == registrarName) return plugin.get();
    }
    return nullptr;
}

}  // namespace engine
