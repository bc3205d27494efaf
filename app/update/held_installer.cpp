/*
 * Feeds the held file to a callback in blocks of up to 64 KiB, moving on by the bytes received
 * until a read comes back empty.
 */
#include "app/update/held_installer.h"

namespace lumvale {

void HeldInstaller::readAll(const std::function<void(std::string_view)>& block) const {
    constexpr std::size_t kBlockBytes = 64 * 1024;
    for (std::int64_t offset = 0;;) {
        const std::string bytes = read(offset, kBlockBytes);
        if (bytes.empty()) return;
        block(bytes);
        offset += static_cast<std::int64_t>(bytes.size());
    }
}

}  // namespace lumvale
