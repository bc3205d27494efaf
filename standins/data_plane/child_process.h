#pragma once
// A program started from an argument list (never through a shell) and ended
// by its process id. Used for `ip` and the WireGuard engine of the data plane.
//
// Thread rule: one owner thread. It does not guarantee that the program's own
// children end with it.
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumvale::standin {

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and error, interleaved
};

// Whether `pid` runs (a zombie does not); it need not be our child.
bool processRunning(pid_t pid);
// The process session of `pid`, or none once it has ended.
std::optional<pid_t> sessionOf(pid_t pid);
// The command line of `pid`, each argument followed by a space, or empty once
// it has ended (and for a kernel thread).
std::string commandLineOf(pid_t pid);
// The processes on the machine (in /proc) for which `test` holds.
std::vector<pid_t> processesWhere(const std::function<bool(pid_t)>& test);

// Runs `arguments` (the program first, looked up on PATH) to its end.
CommandResult runCommand(const std::vector<std::string>& arguments);
// As runCommand; throws std::runtime_error naming the command and its output when it fails.
std::string runChecked(const std::vector<std::string>& arguments);

class ChildProcess {
public:
    // Starts `arguments`, its output going to `logPath`. Throws std::runtime_error.
    ChildProcess(const std::vector<std::string>& arguments, const std::string& logPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return _pid; }
    bool running();
    // Asks the program to end, waits for it, and forces it after a while.
    void end();

private:
    pid_t _pid = -1;
};

}  // namespace lumvale::standin
