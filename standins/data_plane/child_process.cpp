/*
 * Starts programs with posix_spawnp and reads facts about processes from /proc. runCommand()
 * gathers the output through a pipe and waits for the end, while ChildProcess sends it to a log
 * file and lets the program run until end() or the destructor. Both start through spawn() and
 * later collect the exit status, so that no zombie stays behind. The /proc readers take a file
 * they cannot read as a process that has ended.
 */
#include "standins/data_plane/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace lumvale::standin {
namespace {

std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += (text.empty() ? "" : " ") + argument;
    return text;
}

// The argv entries point into `arguments`, which outlives the call, and the list must end with a
// null pointer. The caller keeps outputFd and closes it.
pid_t spawn(const std::vector<std::string>& arguments, int outputFd) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicates lose the close-on-exec flag, so the program keeps descriptors 1 and 2 while
    // the original, opened with O_CLOEXEC, closes when it starts.
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    // A program starts with no signal blocked and the ending ones at their
    // defaults, whatever its starter blocks or ignores (the data-plane
    // stand-in program waits for its own ending signal with them blocked).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &ending);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno. Attributes and actions are destroyed
    // before the throw, so a failed start leaks neither.
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + joined(arguments));
    return pid;
}

}  // namespace

bool processRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The command name stands in parentheses and may contain spaces or ')' itself, so the last ')'
    // ends it. In "42 (a) b) S 1" the state letter S is two characters after that.
    const auto name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z';
}

std::optional<pid_t> sessionOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // After the command's name: its state, its parent, its group and its session.
    const auto name = line.rfind(')');
    if (name == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(name + 1));
    std::string state;
    pid_t parent = 0, group = 0, session = 0;
    if (!(fields >> state >> parent >> group >> session)) return std::nullopt;
    return session;
}

std::string commandLineOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string command;
    // The arguments end with zero bytes in /proc, so "ip\0link\0" becomes "ip link ".
    for (std::string argument; std::getline(file, argument, '\0');) command += argument + ' ';
    return command;
}

std::vector<pid_t> processesWhere(const std::function<bool(pid_t)>& test) {
    std::vector<pid_t> pids;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        // Only directories named by digits alone are processes. One may end between the listing
        // and the test, so `test` has to cope with a pid that is gone.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (test(pid)) pids.push_back(pid);
    }
    return pids;
}

CommandResult runCommand(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    CommandResult result;
    pid_t pid = -1;
    try {
        pid = spawn(arguments, pipeFds[1]);
    } catch (...) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw;
    }
    // The parent's write end must be closed here, or the read below would never see the end of the
    // output.
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t n = 0;
    // Reads to the end before waiting, because a program that fills the pipe would block and never
    // exit. The end comes only when every holder of the write end has closed it, including
    // children the program left running.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by a signal has no exit code and is reported as -1, which runChecked()
    // treats as a failure like any other nonzero code.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string runChecked(const std::vector<std::string>& arguments) {
    CommandResult result = runCommand(arguments);
    if (result.exitCode != 0) throw std::runtime_error(joined(arguments) + " failed: " + result.output);
    return result.output;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::string& logPath) {
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + logPath);
    try {
        _pid = spawn(arguments, fd);
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
}

ChildProcess::~ChildProcess() { end(); }

bool ChildProcess::running() {
    if (_pid <= 0) return false;
    int status = 0;
    // This wait also collects the exit status, after which the system may give the pid to another
    // process. Forgetting it keeps end() from signalling a stranger.
    if (waitpid(_pid, &status, WNOHANG) == _pid) {
        _pid = -1;
        return false;
    }
    return true;
}

void ChildProcess::end() {
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    // The engine ends within moments of SIGTERM; one that does not is forced.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Zero means the program still runs. It is polled every 10 ms for about five seconds; after
    // SIGKILL, which cannot be ignored, the wait may block.
    while (waitpid(_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            kill(_pid, SIGKILL);
            waitpid(_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    _pid = -1;
}

}  // namespace lumvale::standin
