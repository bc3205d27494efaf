#pragma once
// Runs one child process and reads its standard output and standard error to
// the end. Free of Qt, so that the Windows build carries it too; each system
// has its own source (posix/, win32/).
//
// Thread rule: start() on any thread; wait() once, on the thread that may
// block (never the UI thread); terminate() from any thread while wait() runs.
// Not guaranteed: output written after terminate() is read.
#include "app/utils/io_exceptions.h"

#include <memory>
#include <string>
#include <string>
#include <vector>

namespace lumvale {

struct ProcessOutput {
    int exitCode = -1;  // -1 when the process was terminated or did not exit normally
    std::string standardOutput;
    std::string standardError;
};

// The error of a process that could not start, with the system's error number.
inline ProcessException processStartFailure(const std::string& program, int systemError) {
    return ProcessException("Failed to start " + program + " (system error " + std::to_string(systemError) + ")", program,
                            systemError);
}

class RunningProcess {
public:
    virtual ~RunningProcess() = default;

    // Starts `program`, searched on PATH, with `arguments` passed each as one
    // argument, standard input empty. Throws ProcessException (its error code
    // the system's: errno, or GetLastError on Windows) when it cannot start.
    static std::unique_ptr<RunningProcess> start(const std::string& program, const std::vector<std::string>& arguments);

    // Blocks until the process has ended; answers its exit code and output.
    virtual ProcessOutput wait() = 0;
    // Ends the process at once; wait() then returns with exit code -1.
    virtual void terminate() = 0;
};

}  // namespace lumvale
