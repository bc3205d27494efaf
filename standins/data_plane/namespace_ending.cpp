#include "standins/data_plane/namespace_ending.h"

#include "standins/data_plane/network_namespace.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace lumvale::standin {
namespace {

// One process held by a descriptor of its own: the signals reach it, never
// another that took its pid after it ended.
class HeldProcess {
public:
    // (Debian 12's <sys/pidfd.h> declares its calls without C linkage: called as the kernel's.)
    explicit HeldProcess(pid_t pid) : pid(pid), _fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
    ~HeldProcess() {
        if (_fd >= 0) close(_fd);
    }
    HeldProcess(HeldProcess&& other) noexcept : pid(other.pid), _fd(std::exchange(other._fd, -1)) {}
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;
    HeldProcess& operator=(HeldProcess&&) = delete;

    bool held() const { return _fd >= 0; }
    void signal(int number) const { syscall(SYS_pidfd_send_signal, _fd, number, nullptr, 0); }
    int fd() const { return _fd; }

    const pid_t pid;

private:
    int _fd;
};

// Stops every process in `space` but this one, looking until a look finds none new.
std::vector<HeldProcess> stopAll(const NamespaceIdentity& space) {
    std::vector<HeldProcess> held;
    for (bool found = true; found;) {
        found = false;
        for (const pid_t pid : processesIn(space)) {
            if (pid == getpid() ||
                std::any_of(held.begin(), held.end(), [pid](const HeldProcess& one) { return one.pid == pid; })) {
                continue;
            }
            HeldProcess process(pid);
            // Between the look and the descriptor the pid may have gone to another process.
            if (!process.held() || !runsIn(pid, space)) continue;
            process.signal(SIGSTOP);
            held.push_back(std::move(process));
            found = true;
        }
    }
    return held;
}

// Waits until every one of `held` has ended, or `limit` is over; returns whether they all ended.
bool allEnd(const std::vector<HeldProcess>& held, std::chrono::steady_clock::time_point limit) {
    std::vector<pollfd> waits;
    for (const HeldProcess& process : held) waits.push_back({process.fd(), POLLIN, 0});
    for (;;) {
        // A process's descriptor becomes readable once it has ended.
        waits.erase(std::remove_if(waits.begin(), waits.end(), [](const pollfd& one) { return one.revents != 0; }),
                    waits.end());
        if (waits.empty()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        poll(waits.data(), waits.size(), static_cast<int>(left.count()));
    }
}

}  // namespace

bool endEveryProcessIn(const std::string& namespaceName) {
    // Known once, so that the processes are still found when another process removes the name meanwhile.
    const std::optional<NamespaceIdentity> space = identityOf(namespaceName);
    if (!space) return true;
    for (;;) {
        const std::vector<HeldProcess> held = stopAll(*space);
        if (held.empty()) return true;
        for (const HeldProcess& process : held) {
            process.signal(SIGTERM);
            process.signal(SIGCONT);
        }
        // An engine ends within moments of TERM; one that lingers is forced.
        if (!allEnd(held, std::chrono::steady_clock::now() + std::chrono::seconds(5))) {
            for (const HeldProcess& process : held) process.signal(SIGKILL);
            if (!allEnd(held, std::chrono::steady_clock::now() + std::chrono::seconds(5))) return false;
        }
    }
}

}  // namespace lumvale::standin
