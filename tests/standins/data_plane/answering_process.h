#pragma once
// A test's process that answers each USR1 with a line in a file of its own,
// for telling whether an ending left it alone: a stopped process cannot
// answer, since it takes its signals only once it runs again. It waits on a
// pipe that never answers, starting no process of its own.
#include "standins/data_plane/child_process.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace test {

class AnsweringProcess {
public:
    // Starts it through `launcher` (the words before the program: `ip netns exec NAME`, `env MARK`),
    // waiting on the pipe `pause`, its answers at `files` and its other files beside them, and waits
    // until it is ready (failing the test when it does not get ready).
    AnsweringProcess(std::vector<std::string> launcher, const std::string& pause, const std::string& files)
        : _answers(files) {
        const std::string ready = files + ".ready";
        launcher.insert(launcher.end(), {"bash", "-c",
                                         "exec {pause}<>\"$0\"; trap 'echo >>\"$1\"' USR1; : >\"$2\"; "
                                         "while :; do read -r -u \"$pause\" _; done",
                                         pause, _answers, ready});
        _process = std::make_unique<lumvale::standin::ChildProcess>(launcher, files + ".log");
        EXPECT_TRUE(runUntil([&] { return std::filesystem::exists(ready); })) << "process " << pid() << " never got ready";
    }

    pid_t pid() const { return _process->pid(); }
    // Whether it runs and answers a USR1.
    bool answers() const {
        const std::size_t before = fileText(_answers).size();
        // (A pid of -1 would signal every process.)
        return pid() > 0 && kill(pid(), SIGUSR1) == 0 && runUntil([&] { return fileText(_answers).size() > before; });
    }

private:
    std::string _answers;
    std::unique_ptr<lumvale::standin::ChildProcess> _process;
};

}  // namespace test
