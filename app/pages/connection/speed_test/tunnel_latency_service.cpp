/*
 * Takes one latency sample at a time and reduces it to a median. `measureMedian` retires any
 * earlier sample, listens to a new ping and suspends on a completer that the ping's end, its error
 * or `cancel` completes, with an overall limit on top. Replies collect in a vector shared with the
 * listener. After the wait, the lifetime watch and the generation number decide whether this call
 * may still log, touch members or return a value.
 */
#include "app/pages/connection/speed_test/tunnel_latency_service.h"

#include "app/pages/connection/speed_test/speed_test_log.h"
#include "app/utils/logan/logan_error_summary.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lumvale {

// One sample: its ping, and the end of its wait, which `cancel` completes so that
// the sample need not wait for the stopped ping to end its events.
struct TunnelLatencyService::Sample {
    std::shared_ptr<TunnelPing> ping;
    base::Completer<void> ended;

    // The stream's end, its error and `cancel` may all arrive for one sample. The first one
    // settles the wait, and later ones are ignored because a completer takes one outcome.
    void end(std::exception_ptr error = nullptr) {
        if (ended.isCompleted()) return;
        if (error) {
            ended.completeError(error);
        } else {
            ended.complete();
        }
    }
};

TunnelLatencyService::TunnelLatencyService(TunnelPingFactory createPing, base::Clock& clock,
                                           TunnelLatencySettings settings)
    : _createPing(std::move(createPing)), _clock(clock), _settings(settings) {}

TunnelLatencyService::~TunnelLatencyService() { cancel(); }

// Replies of 90, 10, 30 and 20 lose the 90, sort to 10, 20, 30 and give 20. Five replies leave
// four, so the elements at 1 and 2 are averaged.
std::chrono::microseconds TunnelLatencyService::medianAfterFirst(std::vector<std::chrono::microseconds> samples) {
    samples.erase(samples.begin());
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    if (samples.size() % 2 == 1) return samples[middle];
    return (samples[middle - 1] + samples[middle]) / 2;
}

base::Future<std::optional<std::chrono::microseconds>> TunnelLatencyService::measureMedian(std::string host) {
    host = text_util::trimmed(host);
    if (host.empty()) co_return std::nullopt;
    // This comes after the empty-host check, so an empty host leaves a running sample alone.
    cancel();
    const std::int64_t generation = ++_generation;
    const base::LifetimeWatch alive = _lifetime.watch();
    // `alive` is tested first because `_generation` belongs to a service that may be gone after
    // the wait.
    const auto current = [&] { return alive && _generation == generation; };

    auto sample = std::make_shared<Sample>();
    auto replies = std::make_shared<std::vector<std::chrono::microseconds>>();
    base::StreamSubscription listening;
    std::exception_ptr failure;
    try {
        sample->ping = _createPing(host, _settings.count, _settings.timeoutSeconds);
        // Set only once the factory has returned, so `cancel` finds a sample with its ping in
        // place. A throwing factory leaves no active sample.
        _active = sample;
        listening = sample->ping->events().listen(
            [replies](const TunnelPingEvent& event) {
                // Lost requests and non-positive times are not stored, so they do not count
                // towards `minimumReplies` either.
                if (event.roundTrip && event.roundTrip->count() > 0) replies->push_back(*event.roundTrip);
            },
            // Weak: the ping's stream holds these, and the sample holds the ping.
            [weak = std::weak_ptr<Sample>(sample)](std::exception_ptr error) {
                if (const auto held = weak.lock()) held->end(error);
            },
            [weak = std::weak_ptr<Sample>(sample)] {
                if (const auto held = weak.lock()) held->end();
            });
        // With the defaults, five requests waiting up to 1 s each fit within the 8 s limit.
        // Passing the limit throws here and is handled as a failure.
        const base::Future<void> ended = base::timeout(sample->ended.future(), _settings.overallLimit, _clock);
        co_await ended;
    } catch (...) {
        failure = std::current_exception();
    }
    listening.cancel();
    const int received = static_cast<int>(replies->size());
    const auto logInsufficient = [&] {
        speed_test_log::write("TunnelLatencyService: insufficient replies host=" + host +
                              " received=" + std::to_string(received) + " expected=" + std::to_string(_settings.count));
    };
    if (failure && current()) {
        speed_test_log::write("TunnelLatencyService: ping failed host=" + host + " error=" +
                              LoganErrorSummary::describe(failure) + " stack=" + LoganErrorSummary::stackSummary());
    }
    // A ping cut off by the limit is dropped, not stopped.
    if (alive && _active == sample) _active.reset();
    if (!current()) co_return std::nullopt;
    // The default minimum of three also leaves `medianAfterFirst` two values after its drop.
    if (received < _settings.minimumReplies) {
        logInsufficient();
        co_return std::nullopt;
    }
    // An error discards the sample even when enough replies came before it.
    if (failure) co_return std::nullopt;
    const std::chrono::microseconds median = medianAfterFirst(*replies);
    speed_test_log::write("TunnelLatencyService: ping success host=" + host + " received=" + std::to_string(received) +
                          " medianUs=" + std::to_string(median.count()));
    co_return median;
}

void TunnelLatencyService::cancel() {
    ++_generation;
    // The member is emptied and the generation raised before the sample ends, so whatever runs as
    // a result already sees this sample as stale.
    const std::shared_ptr<Sample> sample = std::exchange(_active, nullptr);
    if (!sample) return;
    sample->end();
    // The destructor calls `cancel`, and an exception leaving a destructor would terminate the
    // program.
    try {
        sample->ping->stop();
    } catch (...) {
        speed_test_log::write(
            "TunnelLatencyService: stop failed error=" + LoganErrorSummary::describe(std::current_exception()) +
            " stack=" + LoganErrorSummary::stackSummary());
    }
}

}  // namespace lumvale
