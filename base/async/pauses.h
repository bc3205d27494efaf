#pragma once
// Pauses of one owner's coroutines that all end, as if elapsed, when the owner
// goes. A plain delay whose clock is gone (a test's fake clock, say) never fires
// and leaves its awaiting coroutine suspended for good; a pause of these resumes
// it, on a later turn, where it finds its owner gone and returns.
//
// Thread rule: the owner's thread. Not guaranteed: a pause ends early only when
// this object goes; the clock's timer of an ended pause still runs out, doing nothing.
#include "base/async/clock.h"
#include "base/async/future.h"

#include <cstdint>
#include <map>
#include <memory>

namespace base {

class Pauses {
public:
    explicit Pauses(Clock& clock) : _clock(clock) {}
    ~Pauses() {
        // Taken first: completing wakes nothing at once, yet nothing is left to end twice.
        std::map<std::uint64_t, Completer<void>> open = std::move(_open->pauses);
        _open->pauses.clear();
        for (auto& [id, pause] : open) pause.complete();
    }
    Pauses(const Pauses&) = delete;
    Pauses& operator=(const Pauses&) = delete;

    // Completes after `duration` on the clock, or when this object goes.
    Future<void> after(Duration duration) {
        const std::uint64_t id = ++_open->lastId;
        Completer<void> pause;
        _open->pauses.emplace(id, pause);
        _clock.runAfter(duration, [open = std::weak_ptr<Open>(_open), id] {
            const std::shared_ptr<Open> held = open.lock();
            if (!held) return;
            auto node = held->pauses.extract(id);
            if (node) node.mapped().complete();
        });
        return pause.future();
    }

private:
    struct Open {
        std::uint64_t lastId = 0;
        std::map<std::uint64_t, Completer<void>> pauses;
    };

    Clock& _clock;
    std::shared_ptr<Open> _open = std::make_shared<Open>();
};

}  // namespace base
