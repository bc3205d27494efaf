#pragma once
// The one installer download of the process: begin hands out the download's
// cancellation token, or none while another download runs; cancel only marks the
// token, and the session stays busy until the download has unwound and ended it.
//
// Thread rule: UI thread only. Not guaranteed: a cancelled download stops at its
// next step, not at once.
#include "app/network/_dio/base/http_cancel_token.h"

#include <optional>

namespace lumvale {

class DesktopInstallerDownloadSession {
public:
    // A new token, now the active one; none when a download is already running.
    std::optional<HttpCancelToken> begin();
    // Ends the session when `token` is the active one; another token changes nothing.
    void end(const HttpCancelToken& token);
    // Cancels the active download, if any.
    void cancel();

    bool isBusy() const { return activeToken.has_value(); }

    std::optional<HttpCancelToken> activeToken;
};

}  // namespace lumvale
