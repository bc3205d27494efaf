#pragma once
// Measures the upload throughput from this client to the gateway device of the
// current network, through the running tunnel: one plain TCP connection to
// port 7890 of the device's tunnel address, an HTTP/1.1 POST to "/upload"
// written by hand, a body of zero bytes streamed for a fixed window, and the
// device's reply, which reports how many bytes the device received (and
// optionally its elapsed time and rate). The rate comes from the device's
// count, never from what this client managed to write.
//
// Thread rule: the UI thread, with its event loop; no worker, no blocking
// wait. One attempt per `run`, at most one at a time (the caller sees to it).
// It does not retry, and it does not guarantee that a cancelled attempt fails
// with the cancellation error (a destroyed socket may fail it first).
#include "app/pages/connection/speed_test/speed_test_reply.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

struct SpeedTestSettings {
    base::Duration measurementWindow{10000};
    base::Duration resultTimeout{18000};
    base::Duration connectTimeout{3000};
    base::Duration headerFlushTimeout{3000};
    std::int64_t targetBytes = 150000000;
    std::int64_t chunkSize = 262144;
    std::int64_t flushAfterBytes = 4194304;
    // The reply only grows by what the device sends, and the device is a peer:
    // past this many bytes the attempt fails.
    std::int64_t replyLimit = 1024 * 1024;
};

struct SpeedTestResult {
    std::int64_t receivedBytes = 0;
    std::chrono::microseconds duration{0};  // the device's elapsed time, else the window
    double mbps = 0;                        // decimal megabits per second
};

class SpeedTestService {
public:
    using SendingFinished = std::function<void(std::int64_t sentBytes, base::Duration elapsed)>;

    explicit SpeedTestService(base::Clock& clock = base::clock(), SpeedTestSettings settings = {});
    ~SpeedTestService();
    SpeedTestService(const SpeedTestService&) = delete;
    SpeedTestService& operator=(const SpeedTestService&) = delete;

    // The upload URI of a connection target, or none (logged either way).
    std::optional<QUrl> resolveUri(const std::optional<std::string>& rawAddress) const;

    // One attempt. Fails with SocketException, base::TimeoutException,
    // HttpException or FormatException (app/utils/io_exceptions.h).
    base::Future<SpeedTestResult> run(QUrl uri, std::function<void()> onMeasurementFinished,
                                      std::function<void()> onSendingStarted, SendingFinished onSendingFinished);

    // Marks the running attempt cancelled and destroys its socket; safe at any time.
    void cancel();

private:
    struct Attempt;

    base::Future<_SpeedTestResponseMetrics> _exchange(std::shared_ptr<Attempt> attempt);
    static base::Future<void> _connect(std::shared_ptr<Attempt> attempt);
    static base::Future<void> _writeBody(std::shared_ptr<Attempt> attempt);

    base::Clock& _clock;
    SpeedTestSettings _settings;
    std::shared_ptr<Attempt> _current;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
