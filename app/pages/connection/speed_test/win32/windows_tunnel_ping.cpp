// The ping facility on Windows: the echo requests of one ping run one after another
// on a worker thread of their own (each blocks until its reply or its time-out);
// every outcome is posted back to the loop that made the ping, where its events are
// published. `stop` tells the worker to end after the request in flight; a dropped
// ping's worker finishes that request and ends unseen.
#include "app/pages/connection/speed_test/tunnel_ping.h"
#include "app/pages/connection/speed_test/win32/icmp_echo_win32.h"
#include "base/async/dispatcher.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace lumvale {

namespace {

class WindowsTunnelPing final : public TunnelPing, public std::enable_shared_from_this<WindowsTunnelPing> {
public:
    void start(std::string host, int count, int timeoutSeconds) {
        const base::LoopRef loop = base::currentLoop();
        const std::weak_ptr<WindowsTunnelPing> weak = weak_from_this();
        std::shared_ptr<std::atomic<bool>> stopped = _stopped;
        // The sender is made here so that a failure to open it reaches the caller.
        auto sender = std::make_shared<win32::IcmpEchoSender>();
        std::thread([loop, weak, stopped, sender, host = std::move(host), count, timeoutSeconds] {
            const auto deliver = [&](auto task) {
                loop.post([weak, task] {
                    if (const auto ping = weak.lock()) task(*ping);
                });
            };
            for (int i = 0; i < count && !*stopped; ++i) {
                try {
                    const auto roundTrip = sender->echo(host, std::chrono::seconds(timeoutSeconds));
                    deliver([roundTrip](WindowsTunnelPing& ping) { ping._events.add(TunnelPingEvent{roundTrip}); });
                } catch (...) {
                    deliver([error = std::current_exception()](WindowsTunnelPing& ping) {
                        ping._events.addError(error);
                        ping._events.close();
                    });
                    return;
                }
            }
            deliver([](WindowsTunnelPing& ping) { ping._events.close(); });
        }).detach();
    }

    base::Stream<TunnelPingEvent> events() const override { return _events.stream(); }
    void stop() override {
        *_stopped = true;
        _events.close();
    }
    ~WindowsTunnelPing() override { *_stopped = true; }

private:
    base::StreamController<TunnelPingEvent> _events;
    std::shared_ptr<std::atomic<bool>> _stopped = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

TunnelPingFactory systemTunnelPingFactory(base::Clock&) {
    return [](const std::string& host, int count, int timeoutSeconds) -> std::shared_ptr<TunnelPing> {
        if (!win32::IcmpEchoSender::isIpv4Literal(host)) {
            throw std::invalid_argument("Ping target is not an IPv4 address: " + host);
        }
        auto ping = std::make_shared<WindowsTunnelPing>();
        ping->start(host, count, timeoutSeconds);
        return ping;
    };
}

}  // namespace lumvale
