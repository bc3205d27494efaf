#include "standins/data_plane/marked_processes.h"
#include "tests/standins/data_plane/answering_process.h"
#include "tests/support/run_loop.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {
namespace {

using lumvale::standin::ChildProcess;
using lumvale::standin::processRunning;
using ::testing::HasSubstr;

struct MarkedEnding {
    const char* name;
    int error;  // what every open answers; 0: the kernel holds each process
};
void PrintTo(const MarkedEnding& ending, std::ostream* out) { *out << ending.name; }

// The marked processes of one process session, as run.sh's warden ends a run's client side, with
// a mark no other process carries: this process's pid in it.
class MarkedProcessEnding : public ::testing::TestWithParam<MarkedEnding> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_EQ(mkfifo(pause.c_str(), 0600), 0);
    }
    void TearDown() override {
        // What a failed ending left.
        std::ifstream laterPid(later);
        pid_t pid = 0;
        if (laterPid >> pid && processRunning(pid)) kill(pid, SIGKILL);
    }

    lumvale::standin::ProcessOpener opener() const {
        const int error = GetParam().error;
        if (error == 0) return lumvale::standin::openProcess;
        return [error](pid_t) { return -error; };
    }
    std::unique_ptr<ChildProcess> startMarked(const std::string& script) {
        return std::make_unique<ChildProcess>(std::vector<std::string>{"env", mark, "bash", "-c", script, pause, later},
                                              path(std::to_string(started++) + ".log"));
    }
    std::string path(const std::string& name) const { return folder.filePath(QString::fromStdString(name)).toStdString(); }

    QTemporaryDir folder;
    // A pipe that never answers, on which the test's processes wait.
    const std::string pause = path("pause");
    // Where the process started during the ending notes its pid.
    const std::string later = path("later");
    const std::string mark = "LUMVALE_MARKED_ENDING_TEST=" + std::to_string(getpid());
    int started = 0;
};

// However the machine lets its processes be held (by descriptors, or by pid where none can be had
// at all: no pidfd_open, ENOSYS; a system-call filter, EPERM), the ending stops every marked process
// of the session, gives them the signal, kills the one that ignores it once the allowance is over,
// and ends the one started as another ended; a marked process of another session and one without the
// mark are left alone, not even stopped. By pid, it says so and why, naming the set.
TEST_P(MarkedProcessEnding, EndsEveryMarkedProcessOfTheSessionAndNoOther) {
    const auto starter = startMarked(
        "exec {pause}<>\"$0\"; trap 'sleep infinity & echo $! >\"$1\"; exit 0' TERM; : >\"$1.ready\"; "
        "while :; do read -r -u \"$pause\" _; done");
    const auto stubborn =
        startMarked("exec {pause}<>\"$0\"; trap '' TERM; : >\"$1.stubborn\"; while :; do read -r -u \"$pause\" _; done");
    const AnsweringProcess ofAnotherSession({"env", mark, "setsid"}, pause, path("another-session"));
    const AnsweringProcess unmarked({}, pause, path("unmarked"));
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(later + ".ready") && std::filesystem::exists(later + ".stubborn"); }));
    const lumvale::standin::MarkedProcesses set(mark, getsid(0));

    std::optional<std::string> byPid;
    ASSERT_NO_THROW(byPid = lumvale::standin::endEveryProcess(set, SIGTERM, std::chrono::seconds(1),
                                                              lumvale::standin::ByPid::allowed, opener()));

    EXPECT_FALSE(processRunning(starter->pid())) << "the process that starts another as it ends";
    std::ifstream laterPid(later);
    pid_t startedDuringTheEnding = 0;
    ASSERT_TRUE(laterPid >> startedDuringTheEnding) << "the starter started nothing as it ended";
    EXPECT_FALSE(processRunning(startedDuringTheEnding)) << "the process started during the ending";
    EXPECT_FALSE(processRunning(stubborn->pid())) << "the process that ignores the signal";
    EXPECT_TRUE(ofAnotherSession.answers()) << "the marked process of another session is gone or stopped";
    EXPECT_TRUE(unmarked.answers()) << "the process without the mark is gone or stopped";
    if (GetParam().error == 0) {
        EXPECT_EQ(byPid, std::nullopt);
    } else {
        ASSERT_TRUE(byPid) << "no line says that they were ended by pid";
        EXPECT_THAT(*byPid, HasSubstr(set.name()));
        EXPECT_THAT(*byPid, HasSubstr("by pid"));
        EXPECT_THAT(*byPid, HasSubstr(std::strerror(GetParam().error)));
    }
}

INSTANTIATE_TEST_SUITE_P(Holds, MarkedProcessEnding,
                         ::testing::Values(MarkedEnding{"ByDescriptors", 0}, MarkedEnding{"NoProcessDescriptors", ENOSYS},
                                           MarkedEnding{"Refused", EPERM}),
                         [](const ::testing::TestParamInfo<MarkedEnding>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
