/*
 * Answers each share request with a future that has already failed, ignoring text and subject.
 */
#include "plugins/share/linux_share_plugin.h"

#include <exception>

namespace lumvale {

base::Future<void> LinuxSharePlugin::shareText(std::string, std::string) {
    return base::Future<void>::error(
        std::make_exception_ptr(engine::SharePlatformError("this desktop has no system share sheet")));
}

}  // namespace lumvale
