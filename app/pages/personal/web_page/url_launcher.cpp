/*
 * Passes the fully encoded address to the plug-in and wraps its immediate answer in a future.
 */
#include "app/pages/personal/web_page/url_launcher.h"

#include "engine/plugins/url_launcher_plugin.h"

namespace lumvale {

base::Future<bool> PluginUrlLauncher::launch(const QUrl& address) {
    return base::Future<bool>::value(_plugin && _plugin->launchUrl(address.toString(QUrl::FullyEncoded).toStdString()));
}

}  // namespace lumvale
