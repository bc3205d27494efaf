#pragma once
// The platform plug-ins the host registers for the application, each under its
// registrar name, kept in registration order. Plug-in interfaces live in
// engine/plugins/ and name their registrar in `kRegistrarName`.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Plugin {
public:
    virtual ~Plugin();
};

class PluginRegistry {
public:
    PluginRegistry() = default;
    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;
    // Plug-ins are released in the reverse order of their registration.
    ~PluginRegistry();

    // Throws std::logic_error when the name is taken.
    void addPlugin(std::string registrarName, std::unique_ptr<Plugin> plugin);
    Plugin* find(std::string_view registrarName) const;

private:
    std::vector<std::pair<std::string, std::unique_ptr<Plugin>>> _plugins;
};

}  // namespace engine
