#pragma once
// A ping facility whose events the test publishes: the factory records what it
// was asked for and keeps the pings it made.
#include "app/pages/connection/speed_test/tunnel_ping.h"
#include "base/async/dispatcher.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

class ScriptedPing final : public lumvale::TunnelPing {
public:
    base::Stream<lumvale::TunnelPingEvent> events() const override { return controller.stream(); }
    void stop() override {
        ++stops;
        controller.close();
    }
    void reply(std::chrono::microseconds roundTrip) { controller.add({roundTrip}); }
    void lost() { controller.add({std::nullopt}); }
    void end() { controller.close(); }

    base::StreamController<lumvale::TunnelPingEvent> controller;
    int stops = 0;
};

struct ScriptedPings {
    struct Request {
        std::string host;
        int count;
        int timeoutSeconds;
    };

    lumvale::TunnelPingFactory factory() {
        return [this](const std::string& host, int count, int timeoutSeconds) -> std::shared_ptr<lumvale::TunnelPing> {
            requests.push_back({host, count, timeoutSeconds});
            if (refuse) throw std::runtime_error("Ping refused");
            made.push_back(std::make_shared<ScriptedPing>());
            if (answers) {
                // On a later turn, once the sample listens: each answer, then the end.
                base::post([ping = made.back(), answers = *answers] {
                    for (const auto& roundTrip : answers) ping->controller.add({roundTrip});
                    ping->end();
                });
            }
            return made.back();
        };
    }
    ScriptedPing& last() { return *made.back(); }

    bool refuse = false;
    // When set, every ping answers these (none: a lost request) and ends by itself.
    std::optional<std::vector<std::optional<std::chrono::microseconds>>> answers;
    std::vector<Request> requests;
    std::vector<std::shared_ptr<ScriptedPing>> made;
};

}  // namespace test
