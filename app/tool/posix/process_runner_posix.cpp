/*
 * Spawns a child with its output on two pipes and collects both until they close. start() hands
 * the read ends and a third, wake pipe to a PosixProcess, whose wait() polls all three and then
 * reaps the child. terminate(), from another thread, kills the child and writes to the wake pipe,
 * so that wait() stops reading even while a grandchild holds the outputs open. The mutex guards
 * the two flags that decide whether the process id may still be signalled.
 */
#include "app/tool/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

extern char** environ;

namespace lumvale {
namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        // Close-on-exec keeps these descriptors out of other children spawned meanwhile, which
        // would otherwise hold a write end open and delay the end of file.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    static void close(int& fd) {
        if (fd >= 0) ::close(fd);
        // With -1 a second close does nothing, and poll() skips the entry.
        fd = -1;
    }
    ~Pipe() {
        close(read);
        close(write);
    }
};

class PosixProcess final : public RunningProcess {
public:
    PosixProcess(pid_t pid, Pipe& out, Pipe& err, Pipe& wake) : _pid(pid) {
        // Swapping leaves -1 in the caller's pipes, so their destructors do not close what this
        // object now owns.
        std::swap(_out, out.read);
        std::swap(_err, err.read);
        std::swap(_wakeRead, wake.read);
        std::swap(_wakeWrite, wake.write);
    }
    ~PosixProcess() override {
        if (!_reaped) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        for (int* fd : {&_out, &_err, &_wakeRead, &_wakeWrite}) Pipe::close(*fd);
    }

    ProcessOutput wait() override {
        ProcessOutput output;
        readUntilClosed(output);
        // Wait without reaping, then reap under the lock, so that terminate()
        // never signals a process id the system may have handed on.
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        int status = 0;
        {
            std::lock_guard lock(_mutex);
            while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
            }
            _reaped = true;
        }
        // Exit status 3 gives 3; a child ended by a signal keeps -1. terminated() locks the mutex
        // itself, so it must be called outside the block above.
        if (WIFEXITED(status) && !terminated()) output.exitCode = WEXITSTATUS(status);
        return output;
    }

    bool terminated() {
        std::lock_guard lock(_mutex);
        return _terminated;
    }

    void terminate() override {
        std::lock_guard lock(_mutex);
        if (_reaped || _terminated) return;
        _terminated = true;
        ::kill(_pid, SIGKILL);
        const char wake = 1;
        [[maybe_unused]] const auto written = ::write(_wakeWrite, &wake, 1);
    }

private:
    // Reads both outputs until both are closed or the process is terminated
    // (a child it started may keep them open after it is gone).
    void readUntilClosed(ProcessOutput& output) {
        char buffer[4096];
        while (_out >= 0 || _err >= 0) {
            pollfd fds[3] = {{_out, POLLIN, 0}, {_err, POLLIN, 0}, {_wakeRead, POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Checked before the outputs, so text still in the pipes stays unread after
            // terminate().
            if (fds[2].revents != 0) return;
            for (int i = 0; i < 2; ++i) {
                // A closed write end can show as POLLHUP without POLLIN; the read then answers 0
                // and the stream is closed below.
                if (fds[i].revents == 0) continue;
                int& fd = i == 0 ? _out : _err;
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    (i == 0 ? output.standardOutput : output.standardError).append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    Pipe::close(fd);
                }
            }
        }
    }

    pid_t _pid;
    int _out = -1;
    int _err = -1;
    int _wakeRead = -1;
    int _wakeWrite = -1;
    std::mutex _mutex;
    bool _terminated = false;
    bool _reaped = false;
};

}  // namespace

std::unique_ptr<RunningProcess> RunningProcess::start(const std::string& program,
                                                      const std::vector<std::string>& arguments) {
    Pipe out, err, wake;
    if (!out.open() || !err.open() || !wake.open()) throw processStartFailure(program, errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);

    std::vector<std::string> argv0{program};
    argv0.insert(argv0.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers go into argv0, which must not change or go away before the spawn.
    for (std::string& argument : argv0) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int result = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (result != 0) throw processStartFailure(program, result);
    // The parent must drop its own write ends, or the end of file would never arrive and wait()
    // would block.
    Pipe::close(out.write);
    Pipe::close(err.write);
    return std::make_unique<PosixProcess>(pid, out, err, wake);
}

}  // namespace lumvale
