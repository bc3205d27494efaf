/*
 * Covers the application log export from its texts to the saved copy. The export asks for a folder
 * first, then takes a snapshot of the log, copies it under a time-stamped name and reports the
 * outcome as a toast. Most tests use the real log facade and its writer thread. Those about
 * failures and duration replace the file layer, so that a write can fail at a chosen point or a
 * read can take fake time. Log records are captured separately to show when a failure is logged
 * and with which stage.
 */
#include "app/utils/log_export/log_export_util.h"

#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_writer.h"
#include "base/async/fake_clock.h"
#include "tests/app/utils/log_export/log_export_test_support.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/app/utils/logan/logan_test_files.h"
#include "tests/support/closed_log.h"
#include "tests/support/run_loop.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace lumvale;
using log_export_test::EnglishTexts;
using log_export_test::FakePicker;
using log_export_test::RecordingToasts;
using logan_test::readAll;
using logan_test::writeAll;

namespace {

using namespace std::chrono_literals;

// Stamps show local time, so the inputs are built from local time too and the expected texts hold
// in any time zone.
base::Clock::WallTime localTime(int year, int month, int day, int hour, int minute, int second) {
    const QDateTime time(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    return base::Clock::WallTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// The English and Chinese texts of the export's keys.
TEST(LogExportTexts, AreInBothTranslationTables) {
    // The keys are looked up by name at run time, so a misspelt or deleted one would show only
    // here or on screen. "@path@" is the part replaced by the path of the saved file.
    struct Text {
        const char* key;
        const char* en;
        const char* zh;
    };
    const Text texts[] = {
        {"about_exportLogs", "Export Logs", "导出日志"},
        {"about_exportLogsApp", "Lumvale App", "Lumvale App"},
        {"about_exportLogsDevice", "Vex Dongle", "Vex Dongle"},
        {"about_exportLogsPickDirectory", "Select a folder to save logs", "选择保存目录"},
        {"about_exportLogsNoFile", "No log file found", "未找到日志文件"},
        {"about_exportLogsSuccess", "Logs saved to: @path@", "日志已保存至：@path@"},
        {"about_exportLogsFailed", "Failed to export logs", "导出日志失败"},
        {"about_exportDeviceLogsPickDirectory", "Select a folder to save device logs", "选择保存设备日志的目录"},
        {"about_exportDeviceLogsSuccess", "Device logs saved to: @path@", "设备日志已保存至：@path@"},
        {"about_exportDeviceLogsFailed", "Failed to export device logs", "导出设备日志失败"},
        {"about_exportDeviceLogsConnectFirst", "Export failed, please connect to the device first.",
         "导出失败 , 请先连接设备"},
    };
    EnglishTexts tables;
    // at() throws when a language table does not exist, which fails the test instead of comparing
    // empty texts.
    const auto& en = tables.library.keys().at("en");
    const auto& zh = tables.library.keys().at("zh");
    for (const auto& text : texts) {
        EXPECT_EQ(en.value(QString::fromUtf8(text.key)).toStdString(), text.en) << text.key;
        EXPECT_EQ(zh.value(QString::fromUtf8(text.key)).toStdString(), text.zh) << text.key;
    }
}

struct NameCase {
    const char* name;
    const char* path;
    const char* expected;  // "@" stands for the stamp
};

class TimestampedNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TimestampedNameTest, PutsTheStampBeforeTheExtension) {
    const auto time = localTime(2026, 3, 5, 7, 8, 9);
    std::string expected = GetParam().expected;
    // Each expected text needs one "@": without it find returns npos and replace throws.
    expected.replace(expected.find('@'), 1, "20260305-070809");
    EXPECT_EQ(LogExportFile::timestampedName(GetParam().path, time), expected);
}

// Only the last dot starts the extension, and a dot at the front starts none, so ".profile" gets
// its stamp at the end. Slashes and backslashes both separate folders.
INSTANTIATE_TEST_SUITE_P(Names, TimestampedNameTest,
                         ::testing::Values(NameCase{"extensionKept", "/logs/exports/1-0/Lumvale_win_log.txt",
                                                    "Lumvale_win_log-@.txt"},
                                           NameCase{"lastDotOnly", "dir/archive.tar.gz", "archive.tar-@.gz"},
                                           NameCase{"noDot", "/logs/README", "README-@"},
                                           NameCase{"leadingDotOnly", "/home/u/.profile", ".profile-@"},
                                           NameCase{"backslashes", "C:\\Users\\u\\logs\\app.log", "app-@.log"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Eight digits, a hyphen and six digits make 15. The time just after midnight shows that hours run
// from 00 and that each part is padded to two digits.
TEST(LogExportFileStamp, IsFifteenCharactersOfLocalTimeOnA24HourClock) {
    EXPECT_EQ(LogExportFile::timeStamp(localTime(2026, 12, 31, 23, 59, 58)), "20261231-235958");
    EXPECT_EQ(LogExportFile::timeStamp(localTime(2027, 1, 2, 0, 3, 4)), "20270102-000304");
}

// Through the real log facade, its writer thread and files.
class LogExportTest : public ::testing::Test {
protected:
    void exportNow() { ASSERT_TRUE(test::runUntilComplete(util.exportLogs())); }

    test::LogHome home;
    QTemporaryDir target;
    FakePicker picker;
    RecordingToasts toasts;
    EnglishTexts texts;
    LogExportFile files;
    std::optional<std::string> snapshot;
    // Wraps the real snapshot call to remember the path it gave, which lets tests compare the
    // saved file with its source or see that no snapshot was taken. A coroutine lambda reads its
    // captured this through the closure object, so that object has to live until the call
    // completes.
    LogExportUtil util{picker, toasts, texts.port, files, [this]() -> base::Future<std::optional<std::string>> {
                           const auto copy = co_await Logan::exportLogFile();
                           snapshot = copy;
                           co_return copy;
                       }};
};

TEST_F(LogExportTest, SavesAStampedCopyOfTheSnapshotWithEveryRecordLoggedBefore) {
    Logan::code("logged on the UI thread", true, std::string("App"));
    // The join makes sure this record is logged before the export starts; without it the check for
    // it below would depend on timing.
    std::thread([] { Logan::code("logged on another thread", true, std::string("Worker")); }).join();
    picker.answer = target.path().toStdString();
    exportNow();

    EXPECT_EQ(picker.titles, std::vector<std::string>{"Select a folder to save logs"});
    const QStringList saved = QDir(target.path()).entryList(QDir::Files);
    // Stops here unless there is exactly one file, as the checks below index the list.
    ASSERT_EQ(saved.size(), 1) << saved.join(", ").toStdString();
    EXPECT_TRUE(QRegularExpression("^Lumvale_win_log-\\d{8}-\\d{6}\\.txt\\z").match(saved[0]).hasMatch())
        << saved[0].toStdString();
    const std::string path = target.filePath(saved[0]).toStdString();
    EXPECT_EQ(toasts.shown, std::vector<std::string>{"success:Logs saved to: " + path});
    ASSERT_TRUE(snapshot);
    const QByteArray copy = readAll(QString::fromStdString(path));
    // The copy has to equal the snapshot byte for byte; the live log could have grown in the
    // meantime.
    EXPECT_EQ(copy, readAll(QString::fromStdString(*snapshot)));
    EXPECT_TRUE(copy.contains("[CODE] [App] logged on the UI thread\n"));
    EXPECT_TRUE(copy.contains("[CODE] [Worker] logged on another thread\n"));
}

TEST_F(LogExportTest, ACancelledPickerShowsAndWritesNothing) {
    // With a record logged there is something to export, so the silence below can only come from
    // the picker.
    Logan::code("something", true);
    logan_test::LoganCapture capture;
    picker.answer = std::nullopt;
    exportNow();
    // An empty path counts as cancelled, just like no answer.
    picker.answer = "";
    exportNow();
    EXPECT_TRUE(toasts.shown.empty());
    EXPECT_TRUE(capture.records.empty());
    // The picker comes before the snapshot, so a cancelled export does not even copy the log.
    EXPECT_FALSE(snapshot);
}

TEST_F(LogExportTest, WithoutALogFileSaysSoAndWritesNothing) {
    logan_test::LoganCapture capture;
    picker.answer = target.path().toStdString();
    exportNow();
    EXPECT_EQ(toasts.shown, std::vector<std::string>{"failure:No log file found"});
    // Having no log yet is told to the user but not logged as an error.
    EXPECT_TRUE(capture.records.empty());
    EXPECT_TRUE(QDir(target.path()).isEmpty());
}

TEST_F(LogExportTest, AnUnwritableFolderIsLoggedWithItsStageTypeAndErrorCode) {
    Logan::code("something", true);
    // The log has to be on disk before the export, or the result would be the message for an
    // absent file.
    ASSERT_TRUE(test::runUntilComplete(Logan::flush()));
    logan_test::LoganCapture capture;
    // A regular file in place of the folder fails with ENOTDIR for every user, whereas a folder
    // without write permission would still accept files from root.
    writeAll(target.filePath("a-file"), "not a folder");
    picker.answer = target.filePath("a-file").toStdString();
    exportNow();

    EXPECT_EQ(toasts.shown, std::vector<std::string>{"failure:Failed to export logs"});
    ASSERT_EQ(capture.records.size(), 1u);
    EXPECT_EQ(capture.records[0].message,
              "export failed stage=copyToDirectory errorType=LoganFileError osErrorCode=" + std::to_string(ENOTDIR));
    EXPECT_EQ(capture.records[0].tag, "LogExport");
    EXPECT_EQ(capture.records[0].type, LoganLogType::error);
}

TEST_F(LogExportTest, AHeaderlessLogOfAnEarlierVersionIsExportedMasked) {
    // Written straight to the log's path, past the writer, because the writer would not produce
    // this old form.
    const QString log = QString::fromStdString(Logan::logFilePath());
    const QByteArray legacy =
        "[2026-03-02 00:00:00] [CODE] login password=hunter2secret\n"
        "[2026-03-02 00:00:01] [NETWORK] *** Request ***\nuri: https://api.example.test/login\n"
        "headers:\n token: abcdefabcdef\n"
        "[2026-03-02 00:00:02] [CODE] plain record\n";
    writeAll(log, legacy);
    picker.answer = target.path().toStdString();
    exportNow();

    ASSERT_EQ(toasts.shown.size(), 1u);
    ASSERT_TRUE(toasts.shown[0].starts_with("success:")) << toasts.shown[0];
    // The first colon followed by a blank is the one after "saved to", as "success:" has none
    // behind it. The path starts two characters later.
    const QByteArray copy = readAll(QString::fromStdString(toasts.shown[0].substr(toasts.shown[0].find(": ") + 2)));
    EXPECT_FALSE(copy.contains("hunter2secret"));
    // Masking replaces the secret only; the stamp, the tag and the words before it stay.
    EXPECT_TRUE(copy.startsWith("[2026-03-02 00:00:00] [CODE] login password="));
    // The HTTP record spans several lines. All of them give way to this one, so the token in its
    // header lines is gone as well.
    EXPECT_TRUE(copy.contains("[2026-03-02 00:00:01] [NETWORK] [HTTP] legacyHttpDetailsOmitted=true\n"));
    EXPECT_FALSE(copy.contains("abcdefabcdef"));
    EXPECT_TRUE(copy.endsWith("[2026-03-02 00:00:02] [CODE] plain record\n"));
    EXPECT_EQ(readAll(log), legacy);  // the log itself is converted only at its first rotation
}

// A writer whose worker runs on the test thread over a file layer of the test's.
class InThreadWorker {
public:
    explicit InThreadWorker(LoganFileSystem& fs) : _fs(fs) {}

    // Follows the start-up order of a worker: build the core, open the mailbox that feeds it, then
    // send the mailbox through the reply port, which gives the writer somewhere to put its
    // requests.
    LoganWorkerLauncher launcher() {
        return [this](LoganWorkerLaunch launch) -> std::unique_ptr<LoganWorkerHandle> {
            auto handle = std::make_unique<Handle>();
            auto reply = launch.replyPort;
            handle->core = std::make_unique<LoganWorkerCore>(
                QString::fromStdString(launch.path), launch.capacity,
                [reply](base::Json message) { reply->send({std::move(message), nullptr}); }, base::clock(), _fs);
            // The mailbox holds a bare pointer to the core, which the handle owns. It must not
            // deliver anything once the handle is gone.
            handle->requests = LoganMailbox::open(
                [core = handle->core.get()](LoganMessage message) { core->receive(std::move(message.value)); });
            reply->send({nullptr, handle->requests});
            return handle;
        };
    }

private:
    struct Handle final : LoganWorkerHandle {
        // The writer also has a reference to the mailbox, so releasing the handle's own would not
        // be enough; it has to be closed.
        void stop() override { requests->close(); }
        std::unique_ptr<LoganWorkerCore> core;
        std::shared_ptr<LoganMailbox> requests;
    };
    LoganFileSystem& _fs;
};

TEST(LogExportSnapshotFailure, IsReportedAsAFailedSnapshotNotAsAMissingFile) {
    QTemporaryDir logs;
    QTemporaryDir target;
    const QString log = logs.filePath("Lumvale_win_log.txt");
    // The log does exist, so a report of an absent file would be wrong here.
    writeAll(log, "[2026-03-02 00:00:00] [CODE] record\n");
    logan_test::FaultyFileSystem fs;
    // The very first write fails while reading still works, which stops the snapshot at the start
    // of its copy.
    fs.writesBeforeFailure = 0;
    InThreadWorker worker(fs);
    auto writer = LoganWriter::create([log] { return base::Future<std::string>::value(log.toStdString()); },
                                      worker.launcher());

    FakePicker picker;
    picker.answer = target.path().toStdString();
    RecordingToasts toasts;
    EnglishTexts texts;
    LogExportFile files;
    // This form passes the error on, so the export can name the snapshot as the failed stage.
    LogExportUtil util(picker, toasts, texts.port, files, [writer] { return writer->exportSnapshot(); });
    logan_test::LoganCapture capture;
    ASSERT_TRUE(test::runUntilComplete(util.exportLogs()));

    EXPECT_EQ(toasts.shown, std::vector<std::string>{"failure:Failed to export logs"});
    ASSERT_EQ(capture.records.size(), 1u);
    // The injected error has no system error number, which is logged as null rather than 0.
    EXPECT_EQ(capture.records[0].message, "export failed stage=snapshot errorType=LoganFileError osErrorCode=null");
    // The log viewer's form still reads a failure as no copy.
    const auto viewer = writer->snapshot();
    ASSERT_TRUE(test::runUntilComplete(viewer));
    EXPECT_FALSE(viewer.result());
    writer->abort();
}

// The writer gives a request 15 s from its last sign of progress: a large
// snapshot must keep showing progress while it copies.
TEST(LogExportSnapshotDuration, ALongCopyShowsProgressWellWithinTheRequestTimeOut) {
    base::ScopedFakeClock clock;
    QTemporaryDir logs;
    const QString log = logs.filePath("Lumvale_win_log.txt");
    // The log grows to at least 40 times 64 KiB, about 2.6 million bytes. That is many blocks to
    // read, yet well below the capacity of 10485760, so it stays in one file.
    std::string lines;
    while (lines.size() < 40 * 64 * 1024) lines += logan_test::recordLine("2026-03-02 00:00:00", std::string(200, 'x'));
    logan_test::FaultyFileSystem fs;
    // Time passes only here, so the gaps measured below count the blocks read between two replies
    // and do not depend on the speed of the machine.
    fs.beforeRead = [&clock] { clock->advance(1s); };  // each block read takes a second
    {
        LoganFileStore store(log, 10485760, [] {}, fs, *clock);
        store.append({lines}, 0);
    }
    // Each reply is kept with the fake time at which it was sent.
    std::vector<std::pair<base::Json, base::Duration>> replies;
    LoganWorkerCore core(
        log, 10485760, [&](base::Json message) { replies.emplace_back(std::move(message), clock->elapsed()); },
        *clock, fs);
    const auto started = clock->elapsed();
    // A request is an id, a command and its arguments. The final reply repeats the id 7 and
    // carries the path of the copy as a string.
    core.receive(base::Json::array({7, "snapshot", base::Json::object()}));

    ASSERT_FALSE(replies.empty());
    ASSERT_EQ(replies.back().first[0], 7);
    ASSERT_TRUE(replies.back().first[1].is_string()) << replies.back().first.dump();
    // Without a copy longer than the time-out the gap check below would prove nothing.
    EXPECT_GT(replies.back().second - started, 15s);
    // Starts from the request itself, so the wait for the first reply is checked as well as those
    // between replies.
    auto last = started;
    for (const auto& [message, at] : replies) {
        EXPECT_LT(at - last, 15s);
        last = at;
    }
    EXPECT_EQ(readAll(QString::fromStdString(replies.back().first[1].get<std::string>())), readAll(log));
}

TEST(LogExportFileCopy, AFailureMidwayLeavesNoPartialFileAndTheOldOneIntact) {
    base::ScopedFakeClock clock;
    QTemporaryDir folder;
    QTemporaryDir sources;
    const QString source = sources.filePath("Lumvale_win_log.txt");
    // Three blocks of 64 KiB, so that a failure after one write comes in the middle of the copy.
    writeAll(source, QByteArray(3 * 64 * 1024, 'n'));
    logan_test::FaultyFileSystem fs;
    LogExportFile files(fs, *clock);
    // The fake clock stands still, so the name worked out here is exactly the one the export will
    // choose, and the two collide on purpose.
    const QString existing =
        folder.filePath(QString::fromStdString(LogExportFile::timestampedName(source.toStdString(), clock->now())));
    writeAll(existing, "an earlier export");

    // One write succeeds and the next fails, by which time part of the data is already on disk.
    fs.writesBeforeFailure = 1;
    const auto copy = files.copyToDirectory(source.toStdString(), folder.path().toStdString());
    ASSERT_TRUE(test::runUntilComplete(copy));
    EXPECT_THROW(copy.result(), LoganFileError);
    // Hidden files are listed too, so a leftover partial file would be seen under whatever name it
    // had.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(existing).fileName()});
    EXPECT_EQ(readAll(existing), "an earlier export");

    // A negative count switches the failure off. The same export now replaces the earlier file
    // completely, which shows that the first failure left nothing in the way.
    fs.writesBeforeFailure = -1;
    const auto retried = files.copyToDirectory(source.toStdString(), folder.path().toStdString());
    ASSERT_TRUE(test::runUntilComplete(retried));
    ASSERT_TRUE(retried.result());
    EXPECT_EQ(*retried.result(), existing.toStdString());
    EXPECT_EQ(readAll(existing), readAll(source));
}

}  // namespace
