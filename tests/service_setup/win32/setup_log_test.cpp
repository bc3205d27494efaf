/*
 * Checks the setup log against real files in the protected ProgramData folder, while the security
 * settings are only recorded. Each test builds a SetupLog from the fixture's PathSecurity and a
 * fixed time, opens it, writes and then compares the bytes on disk or the list of applied
 * descriptors. The fixed time is what makes whole lines comparable. Because the log appends, the
 * fixture gives each test its own file name and deletes that file before and after.
 */
#include "service_setup/win32/failure.h"
#include "service_setup/win32/setup_log.h"
#include "tests/service_setup/win32/recording_file_security.h"
#include "tests/service_setup/win32/test_folder.h"

#include <gtest/gtest.h>

namespace lumvale::service_setup {
namespace {

using testing::NormalizedSddl;
using testing::ReadBytes;
using testing::RecordingFileSecurity;

// Leaves the day of the week at 0 from the initialiser; the expected lines do not show it.
SYSTEMTIME At(WORD hour, WORD minute, WORD second, WORD millisecond) {
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 13;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    time.wMilliseconds = millisecond;
    return time;
}

std::wstring ProgramData() {
    wchar_t buffer[MAX_PATH];
    // The returned length leaves out the terminating null, so the string holds the path alone. An
    // unset variable gives 0 and so an empty string.
    const DWORD length = GetEnvironmentVariableW(L"ProgramData", buffer, MAX_PATH);
    return std::wstring(buffer, length);
}

// A log file name of its own in the real protected folder, removed afterwards.
class SetupLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Example: test_TwoRunsAppendInOrder.log. The name is widened one char at a time, which is
        // enough because test names are plain identifiers.
        _name = std::wstring(L"test_") +
                std::wstring(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 strlen(::testing::UnitTest::GetInstance()->current_test_info()->name())) +
                L".log";
        // A file left by an aborted run would otherwise stand in front of the lines this test
        // expects.
        DeleteFileW(logPath().c_str());
    }
    void TearDown() override { DeleteFileW(logPath().c_str()); }

    std::wstring logFolder() const { return ProgramData() + L"\\Lumvale\\logs"; }
    std::wstring logPath() const { return logFolder() + L"\\" + _name; }
    const std::wstring& name() const { return _name; }

    RecordingFileSecurity security;
    // Built from the recorder above, which must stay declared first. Tests read the recorder to
    // see what was applied.
    PathSecurity paths{security};

private:
    std::wstring _name;
};

TEST_F(SetupLogTest, ALineIsTheTimeABlankTheMessageAndCrLfInUtf8) {
    SetupLog log(paths, [] { return At(9, 5, 9, 42); });
    log.OpenSetupLog(logPath());
    log.WriteSetupLog(L"Mode=install AppUser=J\u00F6rg");

    EXPECT_EQ(ReadBytes(logPath()), "2026-12-13T09:05:09.042 Mode=install AppUser=J\xC3\xB6rg\r\n");
    EXPECT_EQ(SetupLogTimePrefix(At(23, 59, 59, 999)), L"2026-12-13T23:59:59.999 ");
}

TEST_F(SetupLogTest, ProtectsBothFoldersAndTheFileInThatOrder) {
    SetupLog log(paths, [] { return At(9, 5, 9, 42); });
    log.OpenSetupLog(logPath());

    // The order matters: a folder is protected before anything is placed in it, so the parent
    // comes first and the file last.
    ASSERT_EQ(security.applied().size(), 3u);
    EXPECT_EQ(security.applied()[0].path, ProgramData() + L"\\Lumvale");
    EXPECT_EQ(security.applied()[0].sddl, NormalizedSddl(L"O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"));
    EXPECT_EQ(security.applied()[1].path, logFolder());
    EXPECT_EQ(security.applied()[1].sddl, security.applied()[0].sddl);
    EXPECT_EQ(security.applied()[2].path, logPath());
    // The folders' entries carry OICI, which passes them on to files and subfolders. A file has
    // nothing below it, so its entries have no flags.
    EXPECT_EQ(security.applied()[2].sddl, NormalizedSddl(L"O:BAG:SYD:P(A;;FA;;;SY)(A;;FA;;;BA)"));
}

TEST_F(SetupLogTest, TheLogFolderInOtherCapitalsIsAccepted) {
    SetupLog log(paths, [] { return At(9, 5, 9, 42); });
    // Opened in capitals but read back through the normal spelling: both must name the same file.
    std::wstring shouted = logPath();
    for (wchar_t& c : shouted) {
        c = static_cast<wchar_t>(towupper(c));
    }
    log.OpenSetupLog(shouted);
    EXPECT_TRUE(log.isOpen());
    log.WriteSetupLog(L"line");
    EXPECT_EQ(ReadBytes(logPath()), "2026-12-13T09:05:09.042 line\r\n");
}

TEST_F(SetupLogTest, TwoRunsAppendInOrder) {
    for (WORD second : {1, 2}) {
        // Each round has its own SetupLog, destroyed at the end of the round, so the second one
        // opens a file that already has a line.
        SetupLog run(paths, [second] { return At(9, 5, second, 0); });
        run.OpenSetupLog(logPath());
        run.WriteSetupLog(L"run " + std::to_wstring(second));
    }
    EXPECT_EQ(ReadBytes(logPath()), "2026-12-13T09:05:01.000 run 1\r\n2026-12-13T09:05:02.000 run 2\r\n");
}

TEST_F(SetupLogTest, PathsOutsideTheLogFolderAreRefusedAndNeverWritten) {
    // One path lies too deep, one too high and one has no folder. Being somewhere below the
    // Lumvale folder is not enough.
    const std::wstring refused[] = {
        logFolder() + L"\\sub\\" + name(),
        ProgramData() + L"\\Lumvale\\" + name(),
        name(),  // relative to a current folder that is not the log folder
    };
    for (const std::wstring& path : refused) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        SetupLog log(paths, [] { return At(9, 5, 9, 42); });
        try {
            log.OpenSetupLog(path);
            ADD_FAILURE() << "accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), L"Refusing setup log outside protected ProgramData directory.");
        }
        EXPECT_FALSE(log.isOpen());
        // Writing to a log that did not open must be harmless: it neither throws nor creates the
        // file.
        log.WriteSetupLog(L"never written");
        EXPECT_FALSE(testing::Exists(path));
    }
}

}  // namespace
}  // namespace lumvale::service_setup
