// The log on a real file system that fails it: a full disk and a read-only
// folder. Records are written whole or not at all, the failure is told once on
// standard error and counted in the health line, and the process goes on.
#include "app/utils/logan/logan_file_store.h"
#include "app/utils/logan/logan_writer.h"

#include "tests/app/utils/logan/logan_test_files.h"
#include "tests/support/run_loop.h"
#include "tests/support/small_file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumvale;

namespace {

using logan_test::recordLine;

unsigned modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

TEST(LoganOnAFullDisk, ABatchThatDoesNotFitLeavesOnlyWholeRecordsAndTheNextOneIsWritten) {
    const auto mount = test::SmallFileSystem::mountPoint();
    if (!mount) return test::SmallFileSystem::runCurrentTestInside();
    const QString path = QDir(*mount).filePath(QStringLiteral("logs/Lumvale_win_log.txt"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    LoganFileStore store(path, LoganWriter::kCapacity, [] {});
    store.append({recordLine("2026-03-01 10:00:00", "kept")}, 0);
    const QByteArray before = logan_test::readAll(path);

    const QString filler = test::SmallFileSystem::fill(*mount);
    // Far more than the space left in the file's last page.
    const std::vector<std::string> batch(64, recordLine("2026-03-01 10:00:01", std::string(200, 'r')));
    EXPECT_THROW(store.append(batch, 0), LoganFileError);
    EXPECT_EQ(logan_test::readAll(path), before) << "a record was cut or a part of the batch stayed";

    ASSERT_TRUE(QFile::remove(filler));
    store.append({recordLine("2026-03-01 10:00:02", "after")}, 0);
    EXPECT_EQ(logan_test::readAll(path).mid(1024).toStdString(),
              recordLine("2026-03-01 10:00:00", "kept") + recordLine("2026-03-01 10:00:02", "after"));
}

// The writer's real worker thread over a folder that cannot be written, then can.
TEST(LoganInAReadOnlyFolder, DropsTheRecordsSayingSoOnceAndCountsThemWhenWritingWorksAgain) {
    const auto mount = test::SmallFileSystem::mountPoint();
    if (!mount) return test::SmallFileSystem::runCurrentTestInside();
    const std::string path = QDir(*mount).filePath(QStringLiteral("logs/Lumvale_win_log.txt")).toStdString();
    test::SmallFileSystem::setReadOnly(*mount, true);
    auto writer = LoganWriter::create([path] { return base::Future<std::string>::value(path); });

    testing::internal::CaptureStderr();
    writer->add("first", LoganLogType::crash, std::nullopt, true, false, "2026-03-01 10:00:00");
    ASSERT_TRUE(test::runUntilComplete(writer->flush()));
    writer->add("second", LoganLogType::code, std::nullopt, false, false, "2026-03-01 10:00:01");
    ASSERT_TRUE(test::runUntilComplete(writer->flush()));
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_NE(told.find("Logan: the log file cannot be written ("), std::string::npos) << told;
    EXPECT_NE(told.find("Read-only file system"), std::string::npos) << told;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));

    test::SmallFileSystem::setReadOnly(*mount, false);
    writer->add("third", LoganLogType::code, std::nullopt, false, false, "2026-03-01 10:00:02");
    ASSERT_TRUE(test::runUntilComplete(writer->flush()));
    const std::string written = logan_test::readAll(QString::fromStdString(path)).mid(1024).toStdString();
    EXPECT_NE(written.find("writerHealth dropped=2 "), std::string::npos) << written;
    EXPECT_NE(written.find(" deliveryFailures=2 "), std::string::npos) << written;
    EXPECT_NE(written.find("] [CODE] third\n"), std::string::npos) << written;

    // What the log leaves on disk is its owner's alone.
    const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(QString::fromStdString(path)), 0600u);
    const auto copy = test::await(writer->snapshot());
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(modeOf(QString::fromStdString(*copy)), 0600u);
    writer->abort();
    ASSERT_TRUE(test::runUntil([] { return loganLiveWorkerThreads() == 0; }));
}

}  // namespace
