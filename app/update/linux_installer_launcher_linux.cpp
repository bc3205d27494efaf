/*
 * Starts the held descriptor through two forks: a middle child opens a new session and exits, and
 * its own child executes the file. A close-on-exec pipe carries an errno back from either child,
 * so the parent tells failure from success by whether a number or end of file arrives.
 */
#include "app/update/linux_installer_launcher.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace lumvale {

namespace {

// Only async-signal-safe calls between fork and exec: the client has other threads.
[[noreturn]] void reportAndExit(int pipe, int error) {
    (void)!::write(pipe, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

void LinuxInstallerLauncher::start(const HeldInstaller& installer) {
    const int descriptor = static_cast<int>(installer.nativeHandle());
    // Must stay alive until the forks, as arguments points into it.
    const std::string name = installer.path().filename().string();
    char* const arguments[] = {const_cast<char*>(name.c_str()), nullptr};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");

    const pid_t middle = ::fork();
    if (middle < 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw std::system_error(error, std::generic_category(), "fork");
    }
    if (middle == 0) {
        ::close(report[0]);
        if (::setsid() < 0) reportAndExit(report[1], errno);
        const pid_t program = ::fork();
        if (program < 0) reportAndExit(report[1], errno);
        if (program > 0) ::_exit(0);  // the program is reparented: nobody has to reap it
        ::syscall(SYS_execveat, descriptor, "", arguments, environ, AT_EMPTY_PATH);
        reportAndExit(report[1], errno);
    }
    ::close(report[1]);
    int status = 0;
    // Reaps the middle child, which exits at once; a signal only restarts the wait.
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; an error number arrives otherwise.
    int error = 0;
    // The parent has closed its own write end by now; with it open, this read would never see end
    // of file after a successful start.
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        throw std::system_error(error, std::generic_category(), "cannot start " + installer.path().string());
    }
}

}  // namespace lumvale
