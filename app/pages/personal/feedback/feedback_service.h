#pragma once
// The support serial: a short code that ties a user's report to the diagnostic log,
// made from the time and the active network after the log is on disk. Nothing is sent.
#include "base/async/clock.h"
#include "base/async/future.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace lumvale {

// Thread rule: UI thread. Not guaranteed: two serials made within one millisecond on the
// same network differ.
class FeedbackService {
public:
    struct Services {
        // Every record so far on disk (real: Logan::flush).
        std::function<base::Future<void>()> flush;
        base::Clock& clock;
        // The session's active network id; empty function: no network controller.
        std::function<std::optional<std::string>()> activeNetworkId;
    };

    static constexpr int kSerialLength = 12;

    explicit FeedbackService(Services services) : _services(std::move(services)) {}

    // The first 12 hexadecimal digits, upper case, of the MD5 of "<epoch ms>-<network id>"
    // (the id empty without an active network). Fails when the flush fails.
    base::Future<QString> generateReportSerial();

private:
    Services _services;
};

}  // namespace lumvale
