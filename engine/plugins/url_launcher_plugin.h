#pragma once
// The platform's URL launching as a plug-in: an address handed to the program the
// desktop opens it with (the default browser for web addresses).
#include "engine/plugin_registry.h"

#include <string>

namespace engine {

class UrlLauncherPlugin : public Plugin {
public:
    static constexpr char kRegistrarName[] = "UrlLauncherPlugin";

    // False when the desktop could not open it. The browser's own progress is not followed.
    virtual bool launchUrl(const std::string& url) = 0;
};

}  // namespace engine
