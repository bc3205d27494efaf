#include "standins/data_plane/namespace_ending.h"
#include "standins/data_plane/uapi_client.h"
#include "standins/data_plane/wireguard_go_interface.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/run_loop.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test {
namespace {

using lumvale::standin::ChildProcess;
using lumvale::standin::DataPlaneRun;
using lumvale::standin::processRunning;
using lumvale::standin::runChecked;
using lumvale::standin::runCommand;

// The pid of a process that has ended.
pid_t endedProcess() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// A tag as a run's (six hex digits) that no other process draws for its fake runs: this
// process's pid, which no other running process has, with `high` set or not.
std::string tagOfThisProcess(bool high) {
    std::ostringstream tag;
    tag << std::hex << std::setw(6) << std::setfill('0') << (static_cast<unsigned>(getpid()) | (high ? 0x800000u : 0u));
    return tag.str();
}

// Fake runs, each a run's client namespace and folder, with their owner records in a
// records folder of this test's own: no clear of another process, which looks in the
// machine's, takes them, and this test's clear takes none of another's. Ends and removes
// them all.
class DataPlaneStaleRun : public ::testing::Test {
protected:
    void SetUp() override {
        skipWithoutDataPlane();
        if (IsSkipped() || HasFailure()) return;
        ASSERT_TRUE(records.isValid());
    }
    void TearDown() override {
        for (const std::string& name : namespaces) {
            lumvale::standin::endEveryProcessIn(name);
            runCommand({"ip", "netns", "del", name});
        }
        if (lockFd >= 0) close(lockFd);
        std::error_code ignored;
        for (const std::string& socket : sockets) std::filesystem::remove(socket, ignored);
    }

    // A run of `tag`: its folder with an owner record naming `owner` as this build writes it (to
    // be held locked), not yet locked, and its client namespace.
    std::string makeRun(const std::string& tag, pid_t owner) {
        const std::filesystem::path folder = folderOf(tag);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "owner") << owner << "\nlocked\n";
        const std::string name = std::string(DataPlaneRun::kNamePrefix) + "-c-" + tag;
        runChecked({"ip", "netns", "add", name});
        namespaces.push_back(name);
        return name;
    }
    std::filesystem::path folderOf(const std::string& tag) const {
        return std::filesystem::path(records.path().toStdString()) / (std::string(DataPlaneRun::kNamePrefix) + "-" + tag);
    }
    std::unique_ptr<ChildProcess> startIn(const std::string& name, const std::vector<std::string>& command) {
        std::vector<std::string> arguments = {"ip", "netns", "exec", name};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return std::make_unique<ChildProcess>(arguments, records.filePath(QString::number(started++) + ".log").toStdString());
    }

    QTemporaryDir records;
    std::vector<std::string> namespaces;
    std::vector<std::string> sockets;
    int lockFd = -1;
    int started = 0;
};

// What a killed run leaves: its owner record, unlocked, naming a pid that runs again
// (this process's, as a reused pid would), its namespace, and in it an engine that went to
// the background with its socket and a process that starts another as it is asked to end.
// The clear ends all of them, the one started during the clear too, before it removes the
// namespace. Beside it a live run, whose record is locked though it names a pid that has
// ended, keeps its namespace and what runs there.
TEST_F(DataPlaneStaleRun, EndsEveryProcessOfAKilledRunBeforeItsNamespaceAndNeverTouchesALiveRun) {
    const std::string tag = tagOfThisProcess(false);
    const std::string name = makeRun(tag, getpid());
    const std::string interface = std::string(DataPlaneRun::kNamePrefix) + "c" + tag + "0";
    const std::string socket = std::string(lumvale::standin::WireGuardGoInterface::kSocketFolder) + "/" + interface + ".sock";
    sockets.push_back(socket);
    // Without "-f" the engine goes to the background and its starter ends, as an orphan's does.
    runChecked({"ip", "netns", "exec", name, "wireguard-go", interface});
    ASSERT_TRUE(runUntil([&] { return lumvale::standin::uapiListening(socket); }));
    const std::string later = records.filePath("later").toStdString();
    const std::string ready = records.filePath("ready").toStdString();
    const auto starter = startIn(name, {"bash", "-c",
                                        "trap 'sleep infinity & echo $! >\"$0\"; exit 0' TERM; sleep infinity & : >\"$1\"; wait",
                                        later, ready});
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(ready); }));
    const auto inside = lumvale::standin::processesIn(name);
    ASSERT_TRUE(inside && inside->size() == 3u) << "the engine, the starter and its first process";

    const std::string liveTag = tagOfThisProcess(true);
    const std::string liveName = makeRun(liveTag, endedProcess());
    lockFd = open((folderOf(liveTag) / "owner").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
    const auto live = startIn(liveName, {"sleep", "infinity"});
    ASSERT_TRUE(runUntil([&] { return lumvale::standin::processesIn(liveName).value_or(std::vector<pid_t>{}).size() == 1u; }));

    DataPlaneRun::clearStale(records.path().toStdString());

    for (const pid_t pid : *inside) EXPECT_FALSE(processRunning(pid)) << "process " << pid;
    std::ifstream laterPid(later);
    pid_t startedDuringTheClear = 0;
    ASSERT_TRUE(laterPid >> startedDuringTheClear) << "the starter started nothing as it ended";
    EXPECT_FALSE(processRunning(startedDuringTheClear)) << "the process started during the clear";
    EXPECT_FALSE(std::filesystem::exists("/run/netns/" + name));
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(std::filesystem::exists(folderOf(tag)));

    EXPECT_TRUE(std::filesystem::exists("/run/netns/" + liveName));
    EXPECT_TRUE(std::filesystem::exists(folderOf(liveTag) / "owner"));
    EXPECT_TRUE(live->running());
}

}  // namespace
}  // namespace test
