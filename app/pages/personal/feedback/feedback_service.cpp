/*
 * Hashes the current time and network id into a short serial once the log flush has finished.
 */
#include "app/pages/personal/feedback/feedback_service.h"

#include "app/utils/md5_hex.h"

#include <chrono>

namespace lumvale {

base::Future<QString> FeedbackService::generateReportSerial() {
    const base::Future<void> flushed = _services.flush();
    co_await flushed;
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(_services.clock.now().time_since_epoch()).count();
    const std::optional<std::string> networkId =
        _services.activeNetworkId ? _services.activeNetworkId() : std::optional<std::string>();
    // At 1700000000000 ms on network "n1" the hashed text is "1700000000000-n1"; without a network
    // it is "1700000000000-".
    const std::string text = std::to_string(milliseconds) + "-" + networkId.value_or("");
    co_return QString::fromStdString(md5Hex(text).substr(0, kSerialLength)).toUpper();
}

}  // namespace lumvale
