#pragma once
// The system's name resolver with a record of every lookup asked of it: the
// host, the thread that asked, and whether the answer was there when the
// lookup returned, which only an address that answers itself is. Any other
// lookup waits for the system (a name, or an address's own name asked of the
// DNS server), however quickly it came back this time.
//
// Thread rule: lookups may come from any thread, each answering on the
// calling thread's loop as the system's resolver does; the record is read from
// any thread. It does not record lookups made around it (the system's resolver
// called directly).
#include "app/network/host_resolver.h"

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

class RecordingHostResolver final : public lumvale::HostResolver {
public:
    struct Lookup {
        std::string host;
        std::thread::id askedOn;
        bool answeredAtOnce = false;
    };

    base::Future<std::vector<std::string>> lookup(std::string host) override {
        const base::Future<std::vector<std::string>> answer = _system.lookup(host);
        const std::lock_guard<std::mutex> hold(_mutex);
        _lookups.push_back({std::move(host), std::this_thread::get_id(), answer.isCompleted()});
        return answer;
    }

    // The lookups so far, in the order they were asked.
    std::vector<Lookup> lookups() const {
        const std::lock_guard<std::mutex> hold(_mutex);
        return _lookups;
    }

private:
    lumvale::SystemHostResolver _system;
    mutable std::mutex _mutex;
    std::vector<Lookup> _lookups;
};

}  // namespace test
