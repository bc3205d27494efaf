/*
 * Sleeps one interval before each call of the function, so the first comes an interval after
 * construction, and a stop cuts the sleep short.
 */
#include "standins/tunnel_engine/polling_thread.h"

namespace lumvale::standin {

PollingThread::PollingThread(std::chrono::milliseconds interval, std::function<void()> poll)
    : _thread([this, interval, poll = std::move(poll)] {
          std::unique_lock lock(_mutex);
          while (!_wake.wait_for(lock, interval, [this] { return _stopped; })) {
              // Unlocked while polling, so stop can set the flag.
              lock.unlock();
              poll();
              lock.lock();
          }
      }) {}

void PollingThread::stop() {
    {
        std::lock_guard lock(_mutex);
        _stopped = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
}

}  // namespace lumvale::standin
