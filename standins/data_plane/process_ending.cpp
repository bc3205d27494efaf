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
// How often the ends of processes held by pid alone are looked for: no descriptor tells of them.
constexpr std::chrono::milliseconds kLookAgain{20};

// One process of a set, held by its descriptor (which it closes) or, where
// the kernel gives none, by its pid alone: then each signal goes only to a
// pid that a look finds in the set at that moment.
class HeldProcess {
public:
    HeldProcess(pid_t pid, int fd, const ProcessSet& set) : pid(pid), _fd(fd), _set(set) {}
    ~HeldProcess() {
        if (_fd >= 0) close(_fd);
    }
    HeldProcess(HeldProcess&& other) noexcept : pid(other.pid), _fd(std::exchange(other._fd, -1)), _set(other._set) {}
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;
    HeldProcess& operator=(HeldProcess&&) = delete;

    void signal(int number) const {
        if (_fd >= 0) {
            syscall(SYS_pidfd_send_signal, _fd, number, nullptr, 0);
        } else if (_set.holds(pid)) {
            kill(pid, number);
        }
    }
    // A descriptor becomes readable once its process has ended; a pid alone has ended once no look finds it in the set.
    bool ended() const {
        if (_fd < 0) return !_set.holds(pid);
        pollfd wait{_fd, POLLIN, 0};
        return poll(&wait, 1, 0) == 1;
    }
    int fd() const { return _fd; }

    const pid_t pid;

private:
    int _fd;
    const ProcessSet& _set;
};

// How one ending holds the processes of its set: by descriptors, or, once
// the first open was refused for want of them and its caller allows it, by pid.
class Holding {
public:
    Holding(const ProcessSet& set, ByPid byPid, const ProcessOpener& open) : _set(set), _byPid(byPid), _open(open) {}

    // Holds `pid`, or answers none when it has ended or is no longer in the
    // set. Throws std::runtime_error when it cannot hold it otherwise.
    std::optional<HeldProcess> hold(pid_t pid) {
        if (_withoutDescriptors == 0) {
            const int fd = _open(pid);
            // Ended since the look.
            if (fd == -ESRCH) return std::nullopt;
            if (fd >= 0) {
                _descriptorHeld = true;
                HeldProcess process(pid, fd, _set);
                if (!_set.holds(pid)) return std::nullopt;
                return process;
            }
            // A process that cannot be held for another reason still runs, out of reach; a shortage
            // (too many open files) or a refusal after a descriptor was had is not the facility missing.
            if (_byPid == ByPid::refused || _descriptorHeld || (fd != -ENOSYS && fd != -EPERM)) {
                throw std::runtime_error("cannot hold process " + std::to_string(pid) + ", one of " + _set.name() +
                                         ": " + std::strerror(-fd));
            }
            _withoutDescriptors = -fd;
        }
        if (!_set.holds(pid)) return std::nullopt;
        return HeldProcess(pid, -1, _set);
    }

    // The line that says the set was ended by pid and why, or none.
    std::optional<std::string> byPidLine() const {
        if (_withoutDescriptors == 0) return std::nullopt;
        return _set.name() + " were ended by pid: no process can be held by a descriptor here (" +
               std::strerror(_withoutDescriptors) + ")";
    }

private:
    const ProcessSet& _set;
    const ByPid _byPid;
    const ProcessOpener& _open;
    int _withoutDescriptors = 0;  // the errno of the refused open, once the set is held by pid
    bool _descriptorHeld = false;
};

// Stops every process of the set but this one, looking until a look finds none new.
std::vector<HeldProcess> stopAll(const ProcessSet& set, Holding& holding) {
    std::vector<HeldProcess> held;
    for (bool found = true; found;) {
        found = false;
        for (const pid_t pid : processesWhere([&set](pid_t one) { return set.holds(one); })) {
            if (pid == getpid() ||
                std::any_of(held.begin(), held.end(), [pid](const HeldProcess& one) { return one.pid == pid; })) {
                continue;
            }
            // Those it stopped go on when it cannot go on itself.
            std::optional<HeldProcess> process = [&] {
                try {
                    return holding.hold(pid);
                } catch (...) {
                    for (const HeldProcess& stopped : held) stopped.signal(SIGCONT);
                    throw;
                }
            }();
            if (!process) continue;
            process->signal(SIGSTOP);
            held.push_back(std::move(*process));
            found = true;
        }
    }
    return held;
}

// Waits until every one of `held` has ended, or `allowance` is over; answers those that have not.
std::vector<pid_t> lingering(const std::vector<HeldProcess>& held, std::chrono::milliseconds allowance) {
    const auto limit = std::chrono::steady_clock::now() + allowance;
    std::vector<const HeldProcess*> waiting;
    for (const HeldProcess& process : held) waiting.push_back(&process);
    for (;;) {
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const HeldProcess* one) { return one->ended(); }),
                      waiting.end());
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        if (waiting.empty() || left.count() <= 0) break;
        std::vector<pollfd> waits;
        for (const HeldProcess* process : waiting) {
            if (process->fd() >= 0) waits.push_back({process->fd(), POLLIN, 0});
        }
        if (waits.size() < waiting.size()) left = std::min(left, kLookAgain);
        poll(waits.data(), waits.size(), static_cast<int>(left.count()));
    }
    std::vector<pid_t> pids;
    for (const HeldProcess* process : waiting) pids.push_back(process->pid);
    return pids;
}

}  // namespace

int openProcess(pid_t pid) {
    // (Debian 12's <sys/pidfd.h> declares its calls without C linkage: called as the kernel's.)
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return fd >= 0 ? fd : -errno;
}

std::optional<std::string> endEveryProcess(const ProcessSet& set, int signal, std::chrono::milliseconds allowance,
                                           ByPid byPid, const ProcessOpener& open) {
    Holding holding(set, byPid, open);
    for (;;) {
        const std::vector<HeldProcess> held = stopAll(set, holding);
        if (held.empty()) return holding.byPidLine();
        for (const HeldProcess& process : held) {
            process.signal(signal);
            process.signal(SIGCONT);
        }
        if (lingering(held, allowance).empty()) continue;
        for (const HeldProcess& process : held) process.signal(SIGKILL);
        const std::vector<pid_t> left = lingering(held, kForcedAllowance);
        if (!left.empty()) {
            throw std::runtime_error("process " + std::to_string(left.front()) + ", one of " + set.name() +
                                     ", did not end when killed");
        }
    }
}

}  // namespace lumvale::standin
