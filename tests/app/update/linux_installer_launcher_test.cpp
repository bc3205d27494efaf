// The Linux start of a held installer: detached, without arguments, and the
// bytes that were opened run even when the name is replaced afterwards.
#include "app/update/linux_installer_launcher.h"

#include "tests/support/run_loop.h"
#include "tests/support/built_programs.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using namespace lumvale;

namespace {

// Starts real child processes through the launcher and learns from a marker file what ran. The
// fixture puts the marker's path into the environment, which a started program inherits; a test
// then places a program, opens it as a HeldInstaller, starts it and polls the marker for the line
// that ends the run. The variable belongs to the whole process, so the destructor removes it
// again.
class LinuxInstallerLauncherTest : public ::testing::Test {
protected:
    LinuxInstallerLauncherTest() { ::setenv("LUMVALE_INSTALLER_MARKER", marker.c_str(), 1); }
    ~LinuxInstallerLauncherTest() override { ::unsetenv("LUMVALE_INSTALLER_MARKER"); }

    std::string markerText() const {
        std::ifstream in(marker);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    QTemporaryDir temp;
    // Built from temp, as marker is from folder, so these three must keep their order of
    // declaration.
    const std::filesystem::path folder = temp.path().toStdString();
    const std::filesystem::path marker = folder / "marker.txt";
    LinuxInstallerLauncher launcher;
};

TEST_F(LinuxInstallerLauncherTest, StartsTheHeldProgramDetachedWithoutArguments) {
    const std::filesystem::path program = folder / "installer with blank.exe";
    std::filesystem::copy_file(test::installerStandin(), program);
    HeldInstaller held(program);
    launcher.start(held);

    ASSERT_TRUE(test::runUntil([&] { return markerText().find("done\n") != std::string::npos; }));
    // rfind from position 0 can match only at the very start, so the argument count must be the
    // marker's first line.
    EXPECT_EQ(markerText().rfind("arguments=0\n", 0), 0u) << markerText();
    // The program was handed to another parent: nothing of ours is left to reap.
    int status = 0;
    // Without any child waitpid gives -1 and ECHILD; a child still running would give 0, and an
    // ended one its process id.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(LinuxInstallerLauncherTest, RunsTheOpenedBytesWhenTheNameIsReplacedAfterOpening) {
    const std::filesystem::path program = folder / "installer.exe";
    std::filesystem::copy_file(test::installerStandin(), program);
    HeldInstaller held(program);
    std::filesystem::remove(program);
    // A start by name would run this script, which writes to the same marker but never the awaited
    // "done" line.
    std::ofstream(program) << "#!/bin/sh\necho replaced > \"$LUMVALE_INSTALLER_MARKER\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    launcher.start(held);

    ASSERT_TRUE(test::runUntil([&] { return markerText().find("done\n") != std::string::npos; }));
    EXPECT_EQ(markerText().find("replaced"), std::string::npos);
}

TEST_F(LinuxInstallerLauncherTest, AProgramThatCannotBeExecutedFailsTheStart) {
    const std::filesystem::path program = folder / "not_a_program.exe";
    // The mode allows execution, but 200 letters are neither an ELF image nor a script with an
    // interpreter line, so the failure comes from the content.
    std::ofstream(program) << std::string(200, 'x');
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    HeldInstaller held(program);
    EXPECT_THROW(launcher.start(held), std::system_error);
}

}  // namespace
