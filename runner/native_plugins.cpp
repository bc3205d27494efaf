/*
 * Builds the host's list of plug-ins and registers them with an engine. An entry holds only a name
 * and a factory, so no plug-in exists until RegisterNativePlugins calls the factory with the
 * engine it is to serve.
 */
#include "runner/native_plugins.h"

#include "engine/plugins/tray_plugin.h"
#include "engine/plugins/url_launcher_plugin.h"
#include "engine/plugins/window_manager_plugin.h"
#include "plugins/file_selector/qt_file_selector_plugin.h"
#include "plugins/secure_storage/keychain_secure_storage_plugin.h"
#include "plugins/tray/qt_tray_plugin.h"
#include "plugins/url_launcher/qt_url_launcher_plugin.h"
#include "plugins/window_manager/qt_window_manager_plugin.h"

namespace runner {

const std::vector<NativePlugin>& NativePlugins() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order of the entries is the order of registration.
    static const std::vector<NativePlugin> plugins{
        ConnectivityPlugin(),
        {engine::SecureStoragePlugin::kRegistrarName,
         [](engine::Engine&) { return std::make_unique<KeychainSecureStoragePlugin>(QStringLiteral("lumvale")); }},
        SharePlugin(),
        {engine::WindowManagerPlugin::kRegistrarName,
         [](engine::Engine& engine) { return std::make_unique<lumvale::QtWindowManagerPlugin>(engine.engineView()); }},
        {engine::TrayPlugin::kRegistrarName, [](engine::Engine&) { return std::make_unique<lumvale::QtTrayPlugin>(); }},
        {engine::UrlLauncherPlugin::kRegistrarName,
         [](engine::Engine&) { return std::make_unique<lumvale::QtUrlLauncherPlugin>(); }},
        {engine::FileSelectorPlugin::kRegistrarName,
         [](engine::Engine&) { return std::make_unique<lumvale::QtFileSelectorPlugin>(); }},
        TunnelPlugin(),
    };
    return plugins;
}

// Each plug-in is created and added before the next one is created. The factories of the built-in
// list make a new object at every call, so engines do not share plug-ins.
void RegisterNativePlugins(engine::Engine& engine, const std::vector<NativePlugin>& plugins) {
    for (const auto& plugin : plugins) engine.pluginRegistry().addPlugin(plugin.registrarName, plugin.create(engine));
}

}  // namespace runner
