#pragma once
// The share plug-in where the desktop offers no share sheet (Linux).
#include "engine/plugins/share_plugin.h"

namespace lumvale {

// Every share fails with SharePlatformError: there is no system share sheet to open,
// and copying the text instead would be a different action than the user chose.
// Thread rule: any thread; it holds no state.
class LinuxSharePlugin final : public engine::SharePlugin {
public:
    base::Future<void> shareText(std::string text, std::string subject) override;
};

}  // namespace lumvale
