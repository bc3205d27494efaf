/*
 * Hands a strictly parsed URL to the desktop, answering false first for a malformed or scheme-less
 * one.
 */
#include "plugins/url_launcher/qt_url_launcher_plugin.h"

#include <QDesktopServices>
#include <QUrl>

namespace lumvale {

bool QtUrlLauncherPlugin::launchUrl(const std::string& url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    return address.isValid() && !address.isRelative() && QDesktopServices::openUrl(address);
}

}  // namespace lumvale
