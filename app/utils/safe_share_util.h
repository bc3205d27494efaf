#pragma once
// Hands a text to the platform's share sheet through the sharing plug-in.
#include "base/async/future.h"

#include <string>

namespace engine {
class SharePlugin;
}

namespace lumvale {

// Thread rule: UI thread; the plug-in must outlive it. Not guaranteed: what the sheet
// does with the subject, and whether the user completes the share, is the platform's.
class SafeShareUtil {
public:
    // Null: the host has no sharing, and every share fails.
    explicit SafeShareUtil(engine::SharePlugin* plugin) : _plugin(plugin) {}

    // A blank text opens nothing. Fails with engine::SharePlatformError when the
    // sheet cannot be opened, whatever the plug-in failed with.
    base::Future<void> shareText(std::string text, std::string subject);

private:
    engine::SharePlugin* _plugin;
};

}  // namespace lumvale
