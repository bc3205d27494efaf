// What the held installer refuses to hold: only a regular file with one name,
// owned by the user, reached without following a link, is opened.
#include "app/update/held_installer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumvale;

namespace {

struct RefusedCase {
    // Becomes part of the test's name, so it must be unique and hold only characters that gtest
    // accepts there.
    const char* name;
    // Makes what stands at `path`; false when this system cannot make it (the case is skipped).
    std::function<bool(const std::filesystem::path& path, const std::filesystem::path& folder)> make;
    // A part of the expected error text, not the whole message.
    const char* reason;
};

bool writeFile(const std::filesystem::path& path) {
    // The temporary stream is closed at the end of this statement, so the content is written
    // before the caller goes on.
    std::ofstream(path) << "installer";
    return true;
}

const RefusedCase kRefused[] = {
    {"ALink",
     [](const auto& path, const auto& folder) {
         // The target is an ordinary file of the same user, which leaves the link as the only
         // ground for refusal.
         writeFile(folder / "target");
         std::filesystem::create_symlink(folder / "target", path);
         return true;
     },
     "is a link"},
    {"ASecondName",
     [](const auto& path, const auto& folder) {
         writeFile(folder / "target");
         // Both names now lead to one file with a link count of 2, and neither is marked as the
         // original.
         std::filesystem::create_hard_link(folder / "target", path);
         return true;
     },
     "has more than one name"},
    {"AFolder", [](const auto& path, const auto&) { return std::filesystem::create_directory(path); },
     "is not a regular file"},
    {"AFifoThatWouldBlockAReader", [](const auto& path, const auto&) { return ::mkfifo(path.c_str(), 0600) == 0; },
     "is not a regular file"},
    {"AnotherUsersFile",
     [](const auto& path, const auto&) {
         writeFile(path);
         return ::chown(path.c_str(), 65534, 65534) == 0;  // only a privileged test run may give it away
     },
     "belongs to another user"},
};

class RefusedInstaller : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedInstaller, IsNotHeld) {
    QTemporaryDir temp;
    const std::filesystem::path folder = temp.path().toStdString();
    const std::filesystem::path path = folder / "installer.exe";
    // The skip returns from the test, so nothing is opened when the case could not be set up.
    if (!GetParam().make(path, folder)) GTEST_SKIP() << "cannot be made here";
    try {
        // For the FIFO, a plain blocking open for reading would wait here for a writer and hang
        // the test instead of throwing.
        HeldInstaller held(path);
        ADD_FAILURE() << "held";
    } catch (const HeldInstallerError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedInstaller, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeldInstaller, RemovesItsNameOnlyWhileTheNameLeadsToTheHeldFile) {
    QTemporaryDir temp;
    const std::filesystem::path path = std::filesystem::path(temp.path().toStdString()) / "installer.exe";
    writeFile(path);
    {
        const HeldInstaller held(path);
        // Removing and creating again puts a different file under the same name. Writing into the
        // existing one would keep its identity, and the name would still lead to the held file.
        std::filesystem::remove(path);
        std::ofstream(path) << "another file";
        held.removeName();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // This second holder opens the replacement, so name and held file agree again and removeName
    // must now delete it.
    const HeldInstaller held(path);
    held.removeName();
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
