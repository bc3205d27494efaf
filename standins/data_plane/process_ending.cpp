#include "standins/data_plane/process_ending.h"

#include "standins/data_plane/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace lumvale::standin {
namespace {

// A forced process ends at once, unless the kernel holds it (a device that does not answer).
constexpr std::chrono::seconds kForcedAllowance{5};

// One process held by its descriptor, which it closes.
class HeldProcess {
public:
    HeldProcess(pid_t pid, int fd) : pid(pid), _fd(fd) {}
    ~HeldProcess() {
        if (_fd >= 0) close(_fd);
    }
    HeldProcess(HeldProcess&& other) noexcept : pid(other.pid), _fd(std::exchange(other._fd, -1)) {}
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;
    HeldProcess& operator=(HeldProcess&&) = delete;

    void signal(int number) const { syscall(SYS_pidfd_send_signal, _fd, number, nullptr, 0); }
    int fd() const { return _fd; }

    const pid_t pid;

private:
    int _fd;
};

// Stops every process of `set` but this one, looking until a look finds none new.
std::vector<HeldProcess> stopAll(const ProcessSet& set, const ProcessOpener& open) {
    std::vector<HeldProcess> held;
    for (bool found = true; found;) {
        found = false;
        for (const pid_t pid : processesWhere([&set](pid_t one) { return set.holds(one); })) {
            if (pid == getpid() ||
                std::any_of(held.begin(), held.end(), [pid](const HeldProcess& one) { return one.pid == pid; })) {
                continue;
            }
            const int fd = open(pid);
            // Ended since the look. A process that cannot be held for another reason still runs, out of reach.
            if (fd == -ESRCH) continue;
            if (fd < 0) {
                for (const HeldProcess& process : held) process.signal(SIGCONT);
                throw std::runtime_error("cannot hold process " + std::to_string(pid) + " of " + set.name() + ": " +
                                         std::strerror(-fd));
            }
            HeldProcess process(pid, fd);
            if (!set.holds(pid)) continue;
            process.signal(SIGSTOP);
            held.push_back(std::move(process));
            found = true;
        }
    }
    return held;
}

// Waits until every one of `held` has ended, or `allowance` is over; answers those that have not.
std::vector<pid_t> lingering(const std::vector<HeldProcess>& held, std::chrono::milliseconds allowance) {
    const auto limit = std::chrono::steady_clock::now() + allowance;
    std::vector<pollfd> waits;
    for (const HeldProcess& process : held) waits.push_back({process.fd(), POLLIN, 0});
    for (;;) {
        // A process's descriptor becomes readable once it has ended.
        waits.erase(std::remove_if(waits.begin(), waits.end(), [](const pollfd& one) { return one.revents != 0; }),
                    waits.end());
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        if (waits.empty() || left.count() <= 0) break;
        poll(waits.data(), waits.size(), static_cast<int>(left.count()));
    }
    std::vector<pid_t> pids;
    for (const pollfd& wait : waits) {
        pids.push_back(std::find_if(held.begin(), held.end(), [&wait](const HeldProcess& one) {
                           return one.fd() == wait.fd;
                       })->pid);
    }
    return pids;
}

}  // namespace

int openProcess(pid_t pid) {
    // (Debian 12's <sys/pidfd.h> declares its calls without C linkage: called as the kernel's.)
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return fd >= 0 ? fd : -errno;
}

void endEveryProcess(const ProcessSet& set, int signal, std::chrono::milliseconds allowance,
                     const ProcessOpener& open) {
    for (;;) {
        const std::vector<HeldProcess> held = stopAll(set, open);
        if (held.empty()) return;
        for (const HeldProcess& process : held) {
            process.signal(signal);
            process.signal(SIGCONT);
        }
        if (lingering(held, allowance).empty()) continue;
        for (const HeldProcess& process : held) process.signal(SIGKILL);
        const std::vector<pid_t> left = lingering(held, kForcedAllowance);
        if (!left.empty()) {
            throw std::runtime_error("process " + std::to_string(left.front()) + " of " + set.name() +
                                     " did not end when killed");
        }
    }
}

}  // namespace lumvale::standin
