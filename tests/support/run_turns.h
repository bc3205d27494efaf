#pragma once
// Runs the Qt event loop one turn at a time, for a test that must act between two
// turns rather than when a condition first holds.
#include "tests/support/run_loop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace test {

// Runs the loop one turn at a time until `done` holds, calling `afterTurn` after
// each turn, or fails. A turn dispatches what one poll of the loop found ready, so
// work that a turn queues on a socket (a write waiting for the socket's write
// notice) is acted on at the earliest in the next turn: `afterTurn` runs between
// the two. A real-time wake keeps turns coming while nothing else is ready.
template <class Predicate, class AfterTurn>
bool runTurnsUntil(Predicate done, AfterTurn afterTurn, std::chrono::milliseconds limit = kSafetyLimit) {
    QTimer wake;
    wake.start(10);
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "condition not met within " << limit.count() << " ms";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        afterTurn();
    }
    return true;
}

}  // namespace test
