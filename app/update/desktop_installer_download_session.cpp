/*
 * Uses one optional cancellation token as the busy mark: begin sets it, cancel signals it but
 * leaves it in place, and end with an equal token clears it.
 */
#include "app/update/desktop_installer_download_session.h"

namespace lumvale {

std::optional<HttpCancelToken> DesktopInstallerDownloadSession::begin() {
    if (activeToken) return std::nullopt;
    activeToken.emplace();
    return activeToken;
}

void DesktopInstallerDownloadSession::end(const HttpCancelToken& token) {
    if (activeToken && *activeToken == token) activeToken.reset();
}

void DesktopInstallerDownloadSession::cancel() {
    if (activeToken) activeToken->cancel();
}

}  // namespace lumvale
