#pragma once
// Opens addresses with the desktop's handler for their scheme, through Qt.
// Thread rule: UI thread. Not guaranteed: true means the desktop took the address,
// not that a browser showed it; offscreen it answers false.
#include "engine/plugins/url_launcher_plugin.h"

namespace lumvale {

class QtUrlLauncherPlugin final : public engine::UrlLauncherPlugin {
public:
    bool launchUrl(const std::string& url) override;
};

}  // namespace lumvale
