#include "standins/data_plane/uapi_client.h"
#include "standins/data_plane/wireguard_go_interface.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/run_loop.h"

#include <QRandomGenerator>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test {
namespace {

using lumvale::standin::DataPlaneRun;
using lumvale::standin::runChecked;
using lumvale::standin::runCommand;

bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    return std::getline(stat, line) && line.substr(line.rfind(')') + 2, 1) != "Z";
}

// The pid of a process that has ended.
pid_t endedProcess() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

using DataPlaneStaleRun = DataPlaneFixture;

// What a killed test leaves: its folder naming an owner that is gone, its
// namespace, and in it an engine that outlived it with its socket. The next
// run clears all of it by pid, and leaves a live run (this fixture's) alone.
TEST_F(DataPlaneStaleRun, ClearsWhatAKilledRunLeftAndNeverALiveRun) {
    std::ostringstream tag;
    tag << "dead" << std::hex << (QRandomGenerator::global()->generate() & 0xffffu);
    const std::string name = std::string(DataPlaneRun::kNamePrefix) + "-c-" + tag.str();
    const std::string interface = std::string(DataPlaneRun::kNamePrefix) + "c" + tag.str() + "0";
    const std::string socket = std::string(lumvale::standin::WireGuardGoInterface::kSocketFolder) + "/" + interface + ".sock";
    const auto folder = std::filesystem::temp_directory_path() / (std::string(DataPlaneRun::kNamePrefix) + "-" + tag.str());
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "owner") << endedProcess() << "\n";
    runChecked({"ip", "netns", "add", name});
    // Without "-f" the engine leaves its starter behind, as an orphan does.
    runChecked({"ip", "netns", "exec", name, "wireguard-go", interface});
    ASSERT_TRUE(runUntil([&] { return lumvale::standin::uapiListening(socket); }));
    const auto inside = lumvale::standin::processesIn(name);
    ASSERT_TRUE(inside && inside->size() == 1u);
    const pid_t engine = inside->front();

    DataPlaneRun::clearStale();

    EXPECT_FALSE(running(engine));
    EXPECT_FALSE(std::filesystem::exists("/run/netns/" + name));
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::exists("/run/netns/" + run->client().name()));
    EXPECT_TRUE(std::filesystem::exists("/run/netns/" + run->device().name()));
    EXPECT_NE(device->getText().find("errno=0"), std::string::npos);
}

}  // namespace
}  // namespace test
