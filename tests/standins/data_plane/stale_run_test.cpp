#include "standins/data_plane/namespace_ending.h"
#include "standins/data_plane/run_remains.h"
#include "standins/data_plane/uapi_client.h"
#include "standins/data_plane/wireguard_go_interface.h"
#include "tests/standins/data_plane/answering_process.h"
#include "tests/support/built_programs.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/run_loop.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test {
namespace {

using lumvale::standin::ChildProcess;
using lumvale::standin::DataPlaneRun;
using lumvale::standin::ProcessOpener;
using lumvale::standin::processRunning;
using lumvale::standin::runChecked;
using lumvale::standin::runCommand;
using ::testing::HasSubstr;

// The pid of a process that has ended.
pid_t endedProcess() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// Makes at `path` a socket that nothing answers on, as an engine that was killed leaves its own.
void makeDeadSocket(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    close(fd);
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
        ASSERT_EQ(mkfifo(pause.c_str(), 0600), 0);
    }
    void TearDown() override {
        std::error_code ignored;
        for (const std::string& name : namespaces) {
            EXPECT_NO_THROW(lumvale::standin::endEveryProcessIn(name, lumvale::standin::ByPid::refused));
            runCommand({"ip", "netns", "del", name});
            std::filesystem::remove_all(lumvale::standin::filesFolderOf(name), ignored);
        }
        if (lockFd >= 0) close(lockFd);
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
    std::string socketOf(const std::string& tag, int counter) {
        const std::string socket = std::string(lumvale::standin::WireGuardGoInterface::kSocketFolder) + "/" +
                                   DataPlaneRun::kNamePrefix + "c" + tag + std::to_string(counter) + ".sock";
        sockets.push_back(socket);
        return socket;
    }
    std::unique_ptr<ChildProcess> startIn(const std::string& name, const std::vector<std::string>& command) {
        std::vector<std::string> arguments = {"ip", "netns", "exec", name};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return std::make_unique<ChildProcess>(arguments, records.filePath(QString::number(started++) + ".log").toStdString());
    }

    // A process in `name` that tells whether an ending left it alone.
    std::unique_ptr<AnsweringProcess> startAnswering(const std::string& name) {
        return std::make_unique<AnsweringProcess>(std::vector<std::string>{"ip", "netns", "exec", name}, pause,
                                                  records.filePath("answers" + QString::number(started++)).toStdString());
    }

    QTemporaryDir records;
    // A pipe that never answers, on which the test's processes wait.
    const std::string pause = records.filePath("pause").toStdString();
    std::vector<std::string> namespaces;
    std::vector<std::string> sockets;
    int lockFd = -1;
    int started = 0;
};

// What a killed run leaves: its owner record, unlocked, naming a pid that runs again
// (this process's, as a reused pid would), its namespace, in it an engine that went to
// the background, a process that starts another as it is asked to end and one that
// lingers after it is asked until the namespace is gone, noting what it saw, and a socket
// of the run that nothing answers on (a killed engine's). The clear ends all of them, the
// one started during the clear too, before it removes the namespace, and removes the
// socket. Beside it a live run, whose record is locked though it names a pid that has
// ended, keeps its namespace, what runs there and its socket that nothing answers on.
TEST_F(DataPlaneStaleRun, EndsEveryProcessOfAKilledRunBeforeItsNamespaceAndNeverTouchesALiveRun) {
    const std::string tag = tagOfThisProcess(false);
    const std::string name = makeRun(tag, getpid());
    const std::string interface = std::string(DataPlaneRun::kNamePrefix) + "c" + tag + "0";
    const std::string engineSocket = socketOf(tag, 0);
    // Without "-f" the engine goes to the background and its starter ends, as an orphan's does.
    runChecked({"ip", "netns", "exec", name, "wireguard-go", interface});
    ASSERT_TRUE(runUntil([&] { return lumvale::standin::uapiListening(engineSocket); }));
    const std::string deadSocket = socketOf(tag, 1);
    makeDeadSocket(deadSocket);
    const std::string later = records.filePath("later").toStdString();
    const std::string ready = records.filePath("ready").toStdString();
    const auto starter = startIn(name, {"bash", "-c",
                                        "trap 'sleep infinity & echo $! >\"$0\"; exit 0' TERM; sleep infinity & : >\"$1\"; wait",
                                        later, ready});
    const std::string seen = records.filePath("seen").toStdString();
    const std::string lingering = records.filePath("lingering").toStdString();
    const auto witness = startIn(
        name, {"bash", "-c",
               "exec {pause}<>\"$3\"\n"
               "trap 'if [ -e \"/run/netns/$0\" ]; then echo \"asked to end while its namespace was there\";"
               " else echo \"asked to end once its namespace was gone\"; fi >>\"$1\"\n"
               "while [ -e \"/run/netns/$0\" ]; do read -rt 0.1 -u \"$pause\" _; done\n"
               "echo \"outlived its namespace\" >>\"$1\"; exit 0' TERM\n"
               ": >\"$2\"\n"
               "while :; do read -r -u \"$pause\" _; done",
               name, seen, lingering, pause});
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(ready) && std::filesystem::exists(lingering); }));
    const auto inside = lumvale::standin::processesIn(name);
    ASSERT_TRUE(inside && inside->size() == 4u) << "the engine, the starter and its first process, the lingering one";

    const std::string liveTag = tagOfThisProcess(true);
    const std::string liveName = makeRun(liveTag, endedProcess());
    lockFd = open((folderOf(liveTag) / "owner").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
    const auto live = startIn(liveName, {"sleep", "infinity"});
    const std::string liveSocket = socketOf(liveTag, 0);
    makeDeadSocket(liveSocket);
    ASSERT_TRUE(runUntil([&] { return lumvale::standin::processesIn(liveName).value_or(std::vector<pid_t>{}).size() == 1u; }));

    DataPlaneRun::clearStale(records.path().toStdString());

    for (const pid_t pid : *inside) EXPECT_FALSE(processRunning(pid)) << "process " << pid;
    std::ifstream laterPid(later);
    pid_t startedDuringTheClear = 0;
    ASSERT_TRUE(laterPid >> startedDuringTheClear) << "the starter started nothing as it ended";
    EXPECT_FALSE(processRunning(startedDuringTheClear)) << "the process started during the clear";
    // Ended by the clear, it ends by itself once it sees the namespace gone.
    ASSERT_TRUE(runUntil([&] { return !processRunning(witness->pid()); }));
    EXPECT_EQ(fileText(seen), "asked to end while its namespace was there\n")
        << "what the process that lingers saw of its namespace";
    EXPECT_FALSE(std::filesystem::exists("/run/netns/" + name));
    EXPECT_FALSE(std::filesystem::exists(deadSocket));
    EXPECT_FALSE(std::filesystem::exists(folderOf(tag)));

    EXPECT_TRUE(std::filesystem::exists("/run/netns/" + liveName));
    EXPECT_TRUE(std::filesystem::exists(folderOf(liveTag) / "owner"));
    EXPECT_TRUE(live->running());
    EXPECT_TRUE(std::filesystem::exists(liveSocket));
}

// A clear that cannot hold a process of a killed run's namespace (too many open files, a
// refusal, a kernel without process descriptors, from the first process on or after one) cannot
// end it, and never signals by pid there: it ends, naming the namespace and why, and keeps the
// namespace, the run's record and what runs there, stopped no longer.
struct UnheldOpen {
    const char* name;
    int error;
    int held;  // the processes held before the opens fail
};
void PrintTo(const UnheldOpen& open, std::ostream* out) { *out << open.name; }
std::string nameOf(const ::testing::TestParamInfo<UnheldOpen>& info) { return info.param.name; }

// Holds the first `held` processes it is asked for, as the kernel does, and fails every later open with `error`.
ProcessOpener failingAfter(const UnheldOpen& open) {
    return [open, opens = std::make_shared<int>(0)](pid_t pid) {
        return (*opens)++ < open.held ? lumvale::standin::openProcess(pid) : -open.error;
    };
}

class DataPlaneStaleRunUnheld : public DataPlaneStaleRun, public ::testing::WithParamInterface<UnheldOpen> {};

TEST_P(DataPlaneStaleRunUnheld, KeepsTheNamespaceAndNamesIt) {
    const std::string tag = tagOfThisProcess(false);
    const std::string name = makeRun(tag, getpid());
    const auto first = startAnswering(name);
    const auto second = startAnswering(name);
    ASSERT_TRUE(runUntil([&] { return lumvale::standin::processesIn(name).value_or(std::vector<pid_t>{}).size() == 2u; }));

    try {
        DataPlaneRun::clearStale(records.path().toStdString(), failingAfter(GetParam()));
        ADD_FAILURE() << "the clear went on";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(name));
        EXPECT_THAT(e.what(), HasSubstr(std::strerror(GetParam().error)));
    }

    EXPECT_TRUE(std::filesystem::exists("/run/netns/" + name));
    EXPECT_TRUE(std::filesystem::exists(folderOf(tag) / "owner"));
    for (const AnsweringProcess* process : {first.get(), second.get()}) {
        EXPECT_TRUE(process->answers()) << "process " << process->pid() << " is gone or stopped";
    }
}

INSTANTIATE_TEST_SUITE_P(Opens, DataPlaneStaleRunUnheld,
                         ::testing::Values(UnheldOpen{"TooManyOpenFiles", EMFILE, 1}, UnheldOpen{"Refused", EPERM, 1},
                                           UnheldOpen{"NoProcessDescriptors", ENOSYS, 1},
                                           UnheldOpen{"RefusedFromTheFirst", EPERM, 0},
                                           UnheldOpen{"NoProcessDescriptorsFromTheFirst", ENOSYS, 0}),
                         nameOf);

// Where no process can be held by a descriptor at all, a run's own end still ends what runs in
// its namespaces, by pid, also a process started as it ends another, and says so, naming each
// namespace and why; then the run goes whole, its namespaces and its record.
class DataPlaneRunWithoutDescriptors : public DataPlaneStaleRun, public ::testing::WithParamInterface<UnheldOpen> {};

TEST_P(DataPlaneRunWithoutDescriptors, EndsWhatRunsInItsNamespacesByPid) {
    auto run = std::make_unique<DataPlaneRun>(std::string(), records.path().toStdString());
    const std::vector<std::string> names = {run->client().name(), run->relay().name(), run->device().name()};
    namespaces.insert(namespaces.end(), names.begin(), names.end());
    const std::filesystem::path folder = run->logFolder();
    const std::string later = records.filePath("later").toStdString();
    const std::string ready = records.filePath("ready").toStdString();
    const auto starter = startIn(names[0], {"bash", "-c",
                                            "trap 'sleep infinity & echo $! >\"$0\"; exit 0' TERM; sleep infinity & : >\"$1\"; wait",
                                            later, ready});
    const auto engine = startIn(names[2], {"sleep", "infinity"});
    ASSERT_TRUE(runUntil([&] {
        return std::filesystem::exists(ready) &&
               lumvale::standin::processesIn(names[2]).value_or(std::vector<pid_t>{}).size() == 1u;
    }));
    const auto inside = lumvale::standin::processesIn(names[0]);
    ASSERT_TRUE(inside && inside->size() == 2u) << "the starter and its first process";

    std::vector<std::string> byPid;
    ASSERT_NO_THROW(byPid = run->endLeftovers(failingAfter(GetParam())));

    for (const pid_t pid : *inside) EXPECT_FALSE(processRunning(pid)) << "process " << pid;
    std::ifstream laterPid(later);
    pid_t startedDuringTheEnd = 0;
    ASSERT_TRUE(laterPid >> startedDuringTheEnd) << "the starter started nothing as it ended";
    EXPECT_FALSE(processRunning(startedDuringTheEnd)) << "the process started during the end";
    EXPECT_FALSE(processRunning(engine->pid())) << "the device namespace's process";
    ASSERT_EQ(byPid.size(), 2u) << "a line for each namespace that had processes";
    for (const std::string& name : {names[0], names[2]}) {
        EXPECT_TRUE(std::any_of(byPid.begin(), byPid.end(), [&](const std::string& line) {
            return line.find(name) != std::string::npos && line.find("by pid") != std::string::npos &&
                   line.find(std::strerror(GetParam().error)) != std::string::npos;
        })) << name << " is not named as ended by pid and why";
    }
    run.reset();
    for (const std::string& name : names) EXPECT_FALSE(std::filesystem::exists("/run/netns/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(Opens, DataPlaneRunWithoutDescriptors,
                         ::testing::Values(UnheldOpen{"RefusedFromTheFirst", EPERM, 0},
                                           UnheldOpen{"NoProcessDescriptorsFromTheFirst", ENOSYS, 0}),
                         nameOf);

// A run whose own end cannot hold a process left in its namespaces says so, naming the
// namespace, and keeps them, with its record, for the clear of a later run, which takes it whole.
// What tells the run's remains (run.sh's closing lines) says why it was kept.
TEST_F(DataPlaneStaleRun, ARunThatCannotEndWhatRunsInItsNamespacesKeepsThemForALaterClear) {
    const std::string made = records.filePath("made.txt").toStdString();
    auto run = std::make_unique<DataPlaneRun>(made, records.path().toStdString());
    const std::vector<std::string> names = {run->client().name(), run->relay().name(), run->device().name()};
    namespaces.insert(namespaces.end(), names.begin(), names.end());
    const std::filesystem::path record = std::filesystem::path(run->logFolder()) / "owner";
    const auto left = startIn(run->client().name(), {"sleep", "infinity"});
    ASSERT_TRUE(runUntil([&] { return lumvale::standin::processesIn(names[0]).value_or(std::vector<pid_t>{}).size() == 1u; }));

    try {
        run->endLeftovers([](pid_t) { return -EMFILE; });
        ADD_FAILURE() << "the run's end went on";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(names[0]));
        EXPECT_THAT(e.what(), HasSubstr(std::strerror(EMFILE)));
    }
    run.reset();

    for (const std::string& name : names) EXPECT_TRUE(std::filesystem::exists("/run/netns/" + name)) << name;
    EXPECT_TRUE(std::filesystem::exists(record));
    EXPECT_TRUE(left->running());
    EXPECT_THAT(lumvale::standin::remainsOf({}, made).whyKept,
                ::testing::ElementsAre(::testing::AllOf(HasSubstr("kept"), HasSubstr(names[0]), HasSubstr(std::strerror(EMFILE)))));

    DataPlaneRun::clearStale(records.path().toStdString());

    EXPECT_FALSE(left->running());
    for (const std::string& name : names) EXPECT_FALSE(std::filesystem::exists("/run/netns/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(record.parent_path()));
}

// What of a run is left, as the program tells it for run.sh's closing lines: each process of a
// marked set (in the session of the --session after its --marked, when one follows), each process
// in a namespace the run's made-record lists (also one without a mark), each once, and each path
// of that record still there, its pattern matched. It exits 1 then, and 0, saying nothing, once
// none of it is left.
using DataPlaneRunRemains = DataPlaneStaleRun;

TEST_F(DataPlaneRunRemains, TellsEachProcessAndPathOfTheRunOnce) {
    const std::string name = makeRun(tagOfThisProcess(false), getpid());
    const std::string folder = records.path().toStdString();
    for (const char* file : {"kept", "a.sock", "b.sock"}) std::ofstream(folder + "/" + file) << "";
    const std::string made = folder + "/made.txt";
    std::ofstream(made) << lumvale::standin::namespacePathOf(name) << "\n"
                        << folder << "/kept\n" << folder << "/gone\n" << folder << "/*.sock\n";
    const std::string mark = "LUMVALE_RUN_REMAINS_TEST=" + std::to_string(getpid());
    const std::string clientMark = mark + "-client";
    const auto start = [&](const std::vector<std::string>& command) {
        return std::make_unique<ChildProcess>(command, records.filePath(QString::number(started++) + ".log").toStdString());
    };
    const auto marked = start({"env", mark, "sleep", "infinity"});
    const auto ofTheSession = start({"env", clientMark, "sleep", "infinity"});
    const auto ofAnotherSession = start({"env", clientMark, "setsid", "sleep", "infinity"});
    const auto unmarked = start({"sleep", "infinity"});
    const auto inTheNamespace = startIn(name, {"sleep", "infinity"});
    const auto markedInTheNamespace = startIn(name, {"env", mark, "sleep", "infinity"});
    const std::vector<ChildProcess*> all = {marked.get(),    ofTheSession.get(),   ofAnotherSession.get(),
                                            unmarked.get(),  inTheNamespace.get(), markedInTheNamespace.get()};
    // Each has become `sleep`, its mark in its environment.
    ASSERT_TRUE(runUntil([&] {
        return std::all_of(all.begin(), all.end(), [](ChildProcess* process) {
            return lumvale::standin::commandLineOf(process->pid()) == "sleep infinity ";
        });
    }));
    const std::vector<std::string> leftOfRun = {dataPlaneStandin().toStdString(), "--left-of-run", "--made-record", made,
                                                "--marked", mark, "--marked", clientMark,
                                                "--session", std::to_string(getsid(0))};

    const lumvale::standin::CommandResult told = runCommand(leftOfRun);

    std::vector<std::string> lines;
    std::istringstream output(told.output);
    for (std::string line; std::getline(output, line);) lines.push_back(line);
    std::vector<std::string> expected = {lumvale::standin::namespacePathOf(name), folder + "/kept", folder + "/a.sock",
                                         folder + "/b.sock"};
    for (ChildProcess* process : {marked.get(), ofTheSession.get(), inTheNamespace.get(), markedInTheNamespace.get()}) {
        expected.push_back(std::to_string(process->pid()) + " sleep infinity ");
    }
    EXPECT_THAT(lines, ::testing::UnorderedElementsAreArray(expected)) << told.output;
    EXPECT_EQ(told.exitCode, 1);

    for (ChildProcess* process : all) process->end();
    std::ofstream(made) << folder << "/gone\n" << folder << "/*.gone\n";
    const lumvale::standin::CommandResult none = runCommand(leftOfRun);
    EXPECT_EQ(none.output, "");
    EXPECT_EQ(none.exitCode, 0);
}

// Where run.sh's session began outside its pid namespace (in a container, say), the kernel tells
// that session as 0: its marked processes are the run's all the same, found and ended, and a
// process that left for a session of its own is still not the run's. The namespace here is the
// test's own, its /proc too, and all in it ends with it.
TEST(DataPlaneRunOfAnOuterSession, IsFoundAndEndedAsAnother) {
    skipWithoutDataPlane();
    if (IsSkipped()) return;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string at = folder.path().toStdString();
    const std::string mark = "LUMVALE_OUTER_SESSION_TEST=" + std::to_string(getpid());
    // Each answer goes to a file of its own; the processes are waited for until they have become
    // `sleep`, their mark in their environment, for up to 10 s.
    const char* script = R"sh(
        program=$1 mark=$2 at=$3
        "$program" --session-of $$ >"$at/session"
        env "$mark" sleep infinity & echo $! >"$at/in-session"
        env "$mark" setsid sleep infinity & echo $! >"$at/own-session"
        for pid in $! $(cat "$at/in-session"); do
          for _ in $(seq 1000); do
            [ "$(tr '\0' ' ' </proc/$pid/cmdline)" = "sleep infinity " ] && break
            sleep 0.01
          done
        done
        session=$(cat "$at/session")
        "$program" --left-of-run --marked "$mark" --session "$session" >"$at/left" 2>&1
        echo $? >"$at/left-status"
        "$program" --end-marked "$mark" --session "$session" --signal TERM --allowance 5 >"$at/ended" 2>&1
        echo $? >"$at/ended-status"
        for pid in $(cat "$at/in-session" "$at/own-session"); do
          kill -0 "$pid" 2>/dev/null && echo "$pid" >>"$at/running"
        done
        true
    )sh";
    const lumvale::standin::CommandResult run =
        runCommand({"unshare", "--pid", "--fork", "--mount-proc", "--kill-child", "bash", "-c", script, "bash",
                    dataPlaneStandin().toStdString(), mark, at});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto read = [&](const char* name) {
        std::ifstream file(at + "/" + name);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string inSession = read("in-session");
    ASSERT_FALSE(inSession.empty());
    EXPECT_EQ(read("session"), "0\n");
    EXPECT_EQ(read("left"), inSession.substr(0, inSession.size() - 1) + " sleep infinity \n");
    EXPECT_EQ(read("left-status"), "1\n");
    EXPECT_EQ(read("ended"), "");
    EXPECT_EQ(read("ended-status"), "0\n");
    EXPECT_EQ(read("running"), read("own-session"));
}

}  // namespace
}  // namespace test
