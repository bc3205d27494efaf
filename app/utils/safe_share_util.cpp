/*
 * Passes text to the share plugin and rethrows whatever the call or its future throws as a
 * SharePlatformError with the failure's description.
 */
#include "app/utils/safe_share_util.h"

#include "app/utils/text_util.h"
#include "base/async/uncaught.h"
#include "engine/plugins/share_plugin.h"

#include <exception>

namespace lumvale {

base::Future<void> SafeShareUtil::shareText(std::string text, std::string subject) {
    // Tested before the plugin, so blank text completes without an error even where there is no
    // share sheet.
    if (text_util::isBlank(text)) co_return;
    if (_plugin == nullptr) throw engine::SharePlatformError("the host has no share sheet");
    std::exception_ptr failure;
    try {
        const base::Future<void> shared = _plugin->shareText(std::move(text), std::move(subject));
        co_await shared;
    } catch (...) {
        failure = std::current_exception();
    }
    // Callers tell a platform failure from their own by its type alone.
    if (failure) throw engine::SharePlatformError(base::describeException(failure));
}

}  // namespace lumvale
