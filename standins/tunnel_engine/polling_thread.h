#pragma once
// A thread that runs one function at a fixed interval until it is stopped.
//
// Thread rule: made, stopped and destroyed on one owner thread; the function
// runs on the thread alone. stop waits for a running call to return.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace lumvale::standin {

class PollingThread {
public:
    PollingThread(std::chrono::milliseconds interval, std::function<void()> poll);
    ~PollingThread() { stop(); }
    PollingThread(const PollingThread&) = delete;
    PollingThread& operator=(const PollingThread&) = delete;

    void stop();

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopped = false;
    std::thread _thread;
};

}  // namespace lumvale::standin
