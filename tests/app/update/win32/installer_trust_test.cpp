// The held installer, its Authenticode check and its start on Windows, under
// Wine, with the signed installer stand-ins. Wine trusts any signing root, so
// the refusal of an untrusted root is shown on Linux only (and left for Windows).
#include "app/update/held_installer.h"
#include "app/update/win32/authenticode_check.h"
#include "app/update/win32/installer_launcher.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace lumvale {
namespace {

std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(LUMVALE_INSTALLER_FIXTURES) / (name + ".exe");
}

// A fresh folder whose name holds a blank, removed afterwards.
class HeldInstallerTest : public ::testing::Test {
protected:
    // Succeeds when the folder already exists, so a folder left by an earlier process with the
    // same id does no harm.
    HeldInstallerTest() {
        std::filesystem::create_directories(folder);
    }
    // The error_code overload keeps a failed removal from throwing, which would end the process
    // when leaving a destructor. Removal can fail on Windows while a started program still runs
    // from the folder.
    ~HeldInstallerTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Tests work on a copy because they delete and try to change the file, and the fixtures are
    // shared between them.
    std::filesystem::path copyOf(const std::string& name) {
        const std::filesystem::path copy = folder / (name + ".exe");
        std::filesystem::copy_file(fixture(name), copy, std::filesystem::copy_options::overwrite_existing);
        return copy;
    }

    // The process id keeps parallel runs apart. The blank matters to the launcher test: an
    // unquoted path in a command line could be split there into a program and an argument.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("lumvale update test " + std::to_string(GetCurrentProcessId()));
};

struct SignatureCase {
    const char* name;
    const char* fixture;
    bool accepted;
};

const SignatureCase kSignatures[] = {
    {"SignedByThePublisher", "publisher", true},
    {"Unsigned", "unsigned", false},
    {"ChangedAfterSigning", "tampered", false},
    {"AnotherPublisher", "other_publisher", false},
    {"ThePublisherHoldings", "publisher_holdings", false},
};

// Uses WithParamInterface because TestWithParam derives from Test itself, and a second Test base
// next to the fixture's would be ambiguous.
class Win32Signature : public HeldInstallerTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(Win32Signature, AcceptsOnlyThePublishersIntactSignature) {
    const HeldInstaller held(copyOf(GetParam().fixture));
    const std::optional<std::string> refusal = Win32AuthenticodeCheck(LUMVALE_UPDATE_PUBLISHER).refusal(held);
    // No value means the installer is accepted; otherwise the text gives the reason, which is
    // printed if the case fails.
    EXPECT_EQ(!refusal.has_value(), GetParam().accepted) << refusal.value_or("accepted");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Win32Signature, ::testing::ValuesIn(kSignatures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeldInstallerTest, OthersCannotWriteDeleteOrRenameTheHeldFile) {
    const std::filesystem::path path = copyOf("publisher");
    const HeldInstaller held(path);

    // The writer offers every share mode itself, so a refusal must come from the share mode of the
    // handle that HeldInstaller keeps open.
    const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(MoveFileW(path.c_str(), (folder / "moved.exe").c_str()));
    EXPECT_TRUE(std::filesystem::exists(path));
    // Others may still read it.
    const HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    // Sharing is checked in both directions: this reader doesn't share writing, so its open would
    // also fail if the holder had write access.
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
}

TEST_F(HeldInstallerTest, TheHolderDeletesWhatItHolds) {
    const std::filesystem::path path = copyOf("unsigned");
    {
        const HeldInstaller held(path);
        held.removeName();
    }
    // Checked after the block, once the holder is gone, because Windows may keep a deleted file's
    // name until its last handle is closed.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(HeldInstallerTest, HashesTheHeldBytes) {
    const std::filesystem::path path = copyOf("publisher");
    const HeldInstaller held(path);
    EXPECT_EQ(held.size(), static_cast<std::int64_t>(std::filesystem::file_size(path)));
    // SHA-256 gives 32 bytes, written as two hex digits each.
    EXPECT_EQ(held.sha256Hex().size(), 64u);
    EXPECT_NE(held.sha256Hex(), HeldInstaller(copyOf("tampered")).sha256Hex());
}

TEST_F(HeldInstallerTest, TheLauncherStartsTheHeldProgramWithoutArguments) {
    const std::filesystem::path marker = folder / "marker.txt";
    // Must be set before the start, since the new program inherits a copy of the environment at
    // its creation. For the same reason it can be cleared right after the start.
    SetEnvironmentVariableW(L"LUMVALE_INSTALLER_MARKER", marker.c_str());
    {
        const HeldInstaller held(copyOf("publisher"));
        Win32InstallerLauncher().start(held);
    }
    SetEnvironmentVariableW(L"LUMVALE_INSTALLER_MARKER", nullptr);

    // Polls with a limit: the started program is not ours to wait for.
    std::string text;
    // Reads the whole marker anew every 50 ms for up to 30 seconds, until the closing "done" line
    // is there. While the marker does not exist yet, the stream fails to open and the text stays
    // empty.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         text.find("done\n") == std::string::npos && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(marker);
        std::stringstream read;
        read << in.rdbuf();
        text = read.str();
    }
    // rfind with position 0 tests for a prefix: the marker's first line must report zero
    // arguments.
    EXPECT_EQ(text.rfind("arguments=0\n", 0), 0u) << text;
}

}  // namespace
}  // namespace lumvale
