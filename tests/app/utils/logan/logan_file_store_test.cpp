/*
 * Tests for a log file store that keeps records behind a 1024-byte text header and rotates the
 * file when a batch would pass the capacity. A shared fixture supplies a temporary directory, a
 * file system that can be told to fail and a store over both; tests append, snapshot or clear,
 * then compare the bytes on disk with the metadata. The header reaches the disk with a new file,
 * at a rotation and at a snapshot, while plain appends leave it alone, so tests of later counts
 * take a snapshot first. Parameterized suites plant interrupted rotations and damaged headers
 * before building the store.
 */
#include "app/utils/logan/logan_file_store.h"

#include "app/utils/logan/logan_file_sanitizer.h"

#include "tests/app/utils/logan/logan_test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace lumvale;

namespace {

using logan_test::headerOf;
using logan_test::readAll;
using logan_test::recordLine;
using logan_test::writeAll;

// 10 MiB (10 * 1024 * 1024), with the header counted in.
constexpr std::int64_t kCapacity = 10485760;

// Days start at 1 and advance every 86,400 seconds, so timeAt(90061) is "2026-03-02 01:01:01". The
// argument must be non-negative and stay under 31 days, or the date leaves March.
std::string timeAt(int second) {  // distinct, valid record times
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "2026-03-%02d %02d:%02d:%02d", 1 + second / 86400, second / 3600 % 24,
                  second / 60 % 60, second % 60);
    return buffer;
}

class LoganFileStoreTest : public ::testing::Test {
protected:
    QString path() const { return _dir.path() + "/logs/Lumvale_win_log.txt"; }
    QString sibling(const char* suffix) const { return path() + suffix; }
    QByteArray file() const { return readAll(path()); }

    // The store has to work on the fixture's own fs, because tests switch failures on after the
    // store exists. The callback captures the fixture, so a store must not outlive it.
    LoganFileStore makeStore(std::int64_t capacity = kCapacity) {
        return LoganFileStore(path(), capacity, [this] { ++progressCalls; }, fs, base::Clock::system());
    }

    // Setting writesBeforeFailure to 0 makes the next write fail and -1 turns that off; a rename
    // for which failRename returns true fails.
    logan_test::FaultyFileSystem fs;
    int progressCalls = 0;

private:
    // QTemporaryDir deletes its contents on destruction, so no log or export carries over into
    // another test.
    QTemporaryDir _dir;
};

TEST_F(LoganFileStoreTest, NewFileStartsWithAFixedSizeHeaderInMemberOrder) {
    auto store = makeStore();
    store.append({recordLine("2026-03-01 10:00:00", "first"), recordLine("2026-03-01 10:00:05", "second")}, 2);

    const QByteArray bytes = file();
    ASSERT_GE(bytes.size(), 1024);
    EXPECT_TRUE(bytes.startsWith("# Lumvale-log-v2 {"));
    // The filler ends in the file's first newline at byte 1023, so records start at 1024 however
    // long the JSON is.
    EXPECT_EQ(bytes.at(1023), '\n');
    EXPECT_EQ(bytes.indexOf('\n'), 1023);
    const base::Json header = headerOf(bytes);
    std::vector<std::string> keys;
    // The order is compared too, so moving or adding a header member fails here.
    for (const auto& [key, value] : header.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"earliest", "latest", "lastTrim", "trimCount", "historyTrimmed",
                                              "droppedCount", "capacityBytes", "metadataRecovered"}));
    EXPECT_EQ(header["earliest"], "2026-03-01 10:00:00");
    EXPECT_EQ(header["latest"], "2026-03-01 10:00:05");
    EXPECT_EQ(header["lastTrim"], "never");
    EXPECT_EQ(header["trimCount"], 0);
    EXPECT_EQ(header["historyTrimmed"], false);
    EXPECT_EQ(header["droppedCount"], 2);
    EXPECT_EQ(header["capacityBytes"], kCapacity);
    EXPECT_EQ(bytes.mid(1024).toStdString(),
              recordLine("2026-03-01 10:00:00", "first") + recordLine("2026-03-01 10:00:05", "second"));
}

TEST_F(LoganFileStoreTest, FailedAppendLeavesFileAndCountsAsTheyWere) {
    auto store = makeStore();
    store.append({recordLine("2026-03-01 10:00:00", "kept")}, 0);
    const QByteArray before = file();

    fs.writesBeforeFailure = 0;  // the batch fails half-way, inside its first line
    EXPECT_THROW(store.append({recordLine("2026-03-01 10:00:01", "a"), recordLine("2026-03-01 10:00:02", "b")}, 7),
                 LoganFileError);
    // The partial write must be undone on disk, and neither the 7 drops nor the newer time may
    // reach the metadata.
    EXPECT_EQ(file(), before);
    EXPECT_EQ(store.metadata().droppedCount, 0);
    EXPECT_EQ(store.metadata().latest, "2026-03-01 10:00:00");

    fs.writesBeforeFailure = -1;
    store.append({recordLine("2026-03-01 10:00:03", "c")}, 1);
    EXPECT_EQ(file().mid(1024).toStdString(),
              recordLine("2026-03-01 10:00:00", "kept") + recordLine("2026-03-01 10:00:03", "c"));
    // 1 and not 8: the drops passed with the failed batch are not carried over.
    EXPECT_EQ(store.metadata().droppedCount, 1);
}

TEST_F(LoganFileStoreTest, RefusesABatchThatCouldNeverFitBesideTheHeader) {
    auto store = makeStore();
    // One byte too many: 10485760 - 1024 leaves 10484736 bytes for records. No rotation could make
    // room, so the batch is refused before a file is created.
    const std::vector<std::string> batch{std::string(kCapacity - 1024 + 1, 'x')};
    try {
        store.append(batch, 0);
        FAIL() << "no error";
    } catch (const LoganFileError& error) {
        EXPECT_STREQ(error.what(), "log batch exceeds capacity");
    }
    EXPECT_FALSE(fs.exists(path()));
}

// Records of 1,000 bytes: a 500-byte first line and a 500-byte continuation.
struct FilledLog {
    std::vector<std::int64_t> starts;  // offset of each record
    std::vector<std::string> times;
};

// Offsets are predicted, not read back, so the store must be empty: the first record is taken to
// start at 1024 and the next ones 1,000 bytes apart. 10484 records go in as ten batches of 1000
// and one of 484.
FilledLog fillToNearCapacity(LoganFileStore& store, int records) {
    FilledLog log;
    std::vector<std::string> batch;
    std::int64_t offset = 1024;
    for (int i = 0; i < records; ++i) {
        const std::string time = timeAt(i);
        std::string first = recordLine(time, "record " + std::to_string(i) + " ");
        // Pads in front of the newline to exactly 500 bytes. A line already longer than 500 would
        // make the unsigned subtraction wrap around.
        first.insert(first.size() - 1, 500 - first.size(), 'a');
        // 12 + 487 + 1 = 500 bytes. Being indented, this line is no record start.
        std::string continuation = "  continued " + std::string(487, 'b') + "\n";
        batch.push_back(first + continuation);
        log.starts.push_back(offset);
        log.times.push_back(time);
        offset += 1000;
        if (batch.size() == 1000) {
            store.append(batch, 0);
            batch.clear();
        }
    }
    if (!batch.empty()) store.append(batch, 0);
    return log;
}

TEST_F(LoganFileStoreTest, RotationKeepsTheNewestRecordsFromARecordBoundary) {
    auto store = makeStore();
    const FilledLog log = fillToNearCapacity(store, 10484);
    const QByteArray before = file();
    ASSERT_EQ(before.size(), 1024 + 10484000);

    // The file is at 10485024 bytes, 736 below the capacity, and this line has more than 900, so
    // appending it must rotate.
    const std::string newLine = recordLine("2026-04-01 00:00:00", "after rotation " + std::string(900, 'n'));
    store.append({newLine}, 3);

    // The cut point falls 392 bytes into a record: that record is dropped whole.
    const std::int64_t cut = before.size() - 8388608;
    // The cut is 10485024 - 8388608 = 2096416, which is 2095 whole records and 392 bytes past the
    // header. The next line start is only a continuation, so the first record kept is number 2096
    // at offset 2097024, with the time 00:34:56.
    std::size_t firstKept = 0;
    while (log.starts[firstKept] < cut) ++firstKept;
    // Guards the scenario: with a record starting exactly at the cut, the test would no longer
    // show that a partial record is dropped.
    ASSERT_NE(log.starts[firstKept], cut);

    const QByteArray after = file();
    EXPECT_EQ(after.mid(1024), before.mid(log.starts[firstKept]) + QByteArray::fromStdString(newLine));
    // The 8 MiB limit holds for the old records alone; the new line comes on top of it.
    EXPECT_LE(after.size() - 1024 - static_cast<qsizetype>(newLine.size()), 8388608);
    const base::Json header = headerOf(after);
    EXPECT_EQ(header["earliest"], log.times[firstKept]);
    EXPECT_EQ(header["latest"], "2026-04-01 00:00:00");
    EXPECT_EQ(header["trimCount"], 1);
    EXPECT_EQ(header["historyTrimmed"], true);
    EXPECT_EQ(header["droppedCount"], 3);
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(header["lastTrim"]), Qt::ISODateWithMs).isValid());
    EXPECT_FALSE(fs.exists(sibling(".backup")));
    EXPECT_FALSE(fs.exists(sibling(".rotate")));
    EXPECT_GT(progressCalls, 0);
}

TEST_F(LoganFileStoreTest, RotationWithoutARecordStartAfterTheCutKeepsOnlyTheNewLines) {
    auto store = makeStore();
    // One record fills the file, so the cut, about 1.1 million bytes in, falls inside it and no
    // record start follows. Keeping the rest would leave a fragment without a time.
    store.append({recordLine("2026-03-01 10:00:00", std::string(9500000, 'x'))}, 0);
    const std::string newLine = recordLine("2026-03-01 10:00:01", std::string(1000000, 'y'));
    store.append({newLine}, 0);

    const QByteArray after = file();
    EXPECT_EQ(after.mid(1024).toStdString(), newLine);
    EXPECT_EQ(headerOf(after)["earliest"], "2026-03-01 10:00:01");
}

TEST_F(LoganFileStoreTest, AFailedSwapKeepsTheOldFileAndTheNextCommandRecovers) {
    auto store = makeStore();
    store.append({recordLine("2026-03-01 10:00:00", std::string(9500000, 'x'))}, 0);
    const QByteArray before = file();

    // Fails only the rename that moves the finished .rotate file into place. The old log has been
    // moved aside by then and must be brought back.
    fs.failRename = [this](const QString& from, const QString&) { return from == sibling(".rotate"); };
    EXPECT_THROW(store.append({recordLine("2026-03-01 10:00:01", std::string(1000000, 'y'))}, 0), LoganFileError);
    EXPECT_EQ(file(), before);
    EXPECT_EQ(store.metadata().trimCount, 0);

    fs.failRename = nullptr;
    // Short enough to fit without rotating: the leftover .rotate goes, and the line follows the
    // old records. The record that failed is not retried.
    store.append({recordLine("2026-03-01 10:00:02", "z")}, 0);
    EXPECT_FALSE(fs.exists(sibling(".rotate")));
    EXPECT_EQ(file().mid(1024), before.mid(1024) + QByteArray::fromStdString(recordLine("2026-03-01 10:00:02", "z")));
}

struct CrashFixture {
    const char* name;
    bool log;
    bool backup;
    bool rotate;
    const char* expectedRecord;  // the record the log file holds afterwards
};

class LoganFileStoreCrashTest : public LoganFileStoreTest, public ::testing::WithParamInterface<CrashFixture> {};

TEST_P(LoganFileStoreCrashTest, InitialiseRepairsAnInterruptedRotation) {
    const CrashFixture& fixture = GetParam();
    // A complete old file, as the two renames of a rotation leave it.
    std::string complete = "# Lumvale-log-v2 {\"trimCount\":1}";
    // The JSON names no earliest time, so the 09:00:00 expected at the end has to come from the
    // records.
    complete.resize(1023, ' ');
    complete += "\n" + recordLine("2026-03-01 09:00:00", "old");
    if (fixture.log) writeAll(path(), QByteArray::fromStdString(complete));
    if (fixture.backup) writeAll(sibling(".backup"), QByteArray::fromStdString(complete));
    if (fixture.rotate) writeAll(sibling(".rotate"), "half-built rotation");
    // Gives the log one record more than the backup, so the expected "new" proves that the log
    // wins when both exist.
    if (fixture.log && fixture.backup) {
        writeAll(path(), QByteArray::fromStdString(complete + recordLine("2026-03-01 09:30:00", "new")));
    }

    auto store = makeStore();
    store.append({recordLine("2026-03-01 10:00:00", "after")}, 0);

    const QByteArray bytes = file();
    EXPECT_TRUE(bytes.contains(fixture.expectedRecord)) << bytes.toStdString();
    EXPECT_TRUE(bytes.endsWith(QByteArray::fromStdString(recordLine("2026-03-01 10:00:00", "after"))));
    EXPECT_FALSE(fs.exists(sibling(".backup")));
    EXPECT_FALSE(fs.exists(sibling(".rotate")));
    EXPECT_EQ(store.metadata().earliest, "2026-03-01 09:00:00");
}

// In the second row .backup must be chosen over .rotate, since a .rotate file may be half built.
INSTANTIATE_TEST_SUITE_P(Fixtures, LoganFileStoreCrashTest,
                         ::testing::Values(CrashFixture{"OnlyBackup", false, true, false, "] [CODE] old"},
                                           CrashFixture{"BackupAndRotateBetweenRenames", false, true, true,
                                                        "] [CODE] old"},
                                           CrashFixture{"LeftoverRotate", true, false, true, "] [CODE] old"},
                                           CrashFixture{"BackupBesideLog", true, true, false, "] [CODE] new"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The planted text has no header and, at over 10.5 million bytes, is already past the capacity, so
// one short append rotates it. The records of interest come last to lie within the 8 MiB that are
// kept.
TEST_F(LoganFileStoreTest, HeaderlessLegacyFileIsConvertedAtItsFirstRotation) {
    std::string legacy;
    for (int i = 0; legacy.size() < 10400000; ++i) legacy += recordLine(timeAt(i), "filler " + std::string(4000, 'f'));
    const std::string secret = "[2026-03-02 00:00:00] [CODE] login password=hunter2secret\n";
    // The token sits on a continuation line, so treating the first line alone would let it
    // through. The whole block becomes one line that keeps the record's time and type.
    const std::string httpBlock =
        "[2026-03-02 00:00:01] [NETWORK] *** Request ***\nuri: https://api.example.test/login\n"
        "headers:\n token: abcdefabcdef\n";
    const std::string errorBlock = "[2026-03-02 00:00:02] [NETWORK] " +
                                   std::string(LoganFileSanitizer::kHttpClientErrorBlockMarker) + "\nmessage: boom\n";
    // No line here passes about 1,016 bytes, but the record exceeds 81,000, while longLine has
    // over 70,000 in a single line. Both must be replaced, so the size of the whole record counts
    // too.
    std::string bigRecord = "[2026-03-02 00:00:03] [CODE] big\n";
    for (int i = 0; i < 80; ++i) bigRecord += "  continuation " + std::string(1000, 'c') + "\n";
    const std::string longLine = "[2026-03-02 00:00:04] [CODE] long " + std::string(70000, 'l') + "\n";
    legacy += secret + httpBlock + errorBlock + bigRecord + longLine;
    writeAll(path(), QByteArray::fromStdString(legacy));

    auto store = makeStore();
    const std::string newLine = recordLine("2026-03-03 00:00:00", "new");
    store.append({newLine}, 0);

    const QByteArray bytes = file();
    const base::Json header = headerOf(bytes);
    ASSERT_TRUE(header.is_object());
    EXPECT_EQ(header["trimCount"], 1);
    EXPECT_LE(bytes.size(), 1024 + 8388608 + static_cast<qsizetype>(newLine.size()));
    EXPECT_FALSE(bytes.contains("hunter2secret"));
    EXPECT_TRUE(bytes.contains("[2026-03-02 00:00:00] [CODE] login password="));
    EXPECT_TRUE(bytes.contains("[2026-03-02 00:00:01] [NETWORK] [HTTP] legacyHttpDetailsOmitted=true\n"));
    EXPECT_TRUE(bytes.contains("[2026-03-02 00:00:02] [NETWORK] [HTTP] legacyHttpDetailsOmitted=true\n"));
    EXPECT_FALSE(bytes.contains("abcdefabcdef"));
    EXPECT_TRUE(bytes.contains("[2026-03-02 00:00:03] [CODE] legacyOversizedLogOmitted=true\n"));
    EXPECT_TRUE(bytes.contains("[2026-03-02 00:00:04] [CODE] legacyOversizedLogOmitted=true\n"));
    EXPECT_TRUE(bytes.endsWith(QByteArray::fromStdString(newLine)));
    // The kept region begins at a record start right after the header.
    EXPECT_TRUE(bytes.mid(1024).startsWith("[2026-"));
    // Byte 1024 is the opening bracket; the 19 characters after it are the first kept record's
    // time.
    EXPECT_EQ(header["earliest"], bytes.mid(1025, 19).toStdString());
}

// The conversion is needed because last_write_time takes the file clock. The path must exist, as
// this overload throws on failure.
void setModified(const QString& path, std::chrono::system_clock::time_point when) {
    std::filesystem::last_write_time(path.toStdString(), std::chrono::file_clock::from_sys(when));
}

// Folder 5 goes for its age of 25 hours. The new export, 6 and 4 take the three places, so 0 to 3
// go as well.
TEST_F(LoganFileStoreTest, SnapshotKeepsOnlyTheNewestThreeRecentExports) {
    auto store = makeStore();
    store.append({recordLine("2026-03-01 10:00:00", "logged")}, 0);
    const QString exports = QFileInfo(path()).absolutePath() + "/exports";
    const auto now = std::chrono::system_clock::now();
    const auto old = now - std::chrono::hours(25);
    for (int i = 0; i < 7; ++i) {
        const QString folder = exports + QStringLiteral("/100000000000000%1-0").arg(i);
        writeAll(folder + "/Lumvale_win_log.txt", "copy");
        // Must follow the write, since adding a file renews the folder's modified time. The six
        // recent folders share one time, which therefore cannot rank them.
        setModified(folder, i == 5 ? old : now);
    }
    // Loose files go by age, so stale.txt is removed and fresh.txt stays. The notes folder is just
    // as old, but its name is not that of an export and it must survive.
    writeAll(exports + "/stale.txt", "old file");
    setModified(exports + "/stale.txt", old);
    writeAll(exports + "/fresh.txt", "new file");
    writeAll(exports + "/notes/readme.txt", "not an export");
    setModified(exports + "/notes", old);

    const auto copy = store.snapshot();
    ASSERT_TRUE(copy);

    QStringList left = QDir(exports).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    const QString created = QFileInfo(QFileInfo(*copy).absolutePath()).fileName();
    EXPECT_TRUE(left.removeOne(created));
    EXPECT_EQ(left, (QStringList{"1000000000000004-0", "1000000000000006-0", "fresh.txt", "notes"}));
    EXPECT_TRUE(created.endsWith("-0"));
    EXPECT_EQ(readAll(*copy), file());
}

TEST_F(LoganFileStoreTest, SnapshotRefreshesTheHeaderAndHasNothingToCopyWithoutAFile) {
    auto store = makeStore();
    EXPECT_FALSE(store.snapshot());

    store.append({recordLine("2026-03-01 10:00:00", "a")}, 0);
    store.append({recordLine("2026-03-01 11:00:00", "b")}, 4);
    EXPECT_EQ(headerOf(file())["droppedCount"], 0);  // appends never rewrite the header
    const auto first = store.snapshot();
    const auto second = store.snapshot();
    ASSERT_TRUE(first && second);
    // Snapshots taken in quick succession need separate paths, or the second would overwrite the
    // first.
    EXPECT_NE(*first, *second);
    // Until the snapshot only the metadata knew of the 4 drops; it updates the log's own header as
    // well as the copy.
    EXPECT_EQ(headerOf(file())["droppedCount"], 4);
    EXPECT_EQ(headerOf(file())["latest"], "2026-03-01 11:00:00");
    EXPECT_EQ(readAll(*second), file());
}

struct DamagedHeader {
    const char* name;
    std::string json;
    std::int64_t trimCount;  // as read back
};

class LoganFileStoreHeaderTest : public LoganFileStoreTest, public ::testing::WithParamInterface<DamagedHeader> {};

TEST_P(LoganFileStoreHeaderTest, ADamagedHeaderIsMarkedRecoveredFromThenOn) {
    std::string header = "# Lumvale-log-v2 " + GetParam().json;
    // The longest row gives 963 bytes, so this pads and never cuts: the overlong text is rejected
    // for its own length, not for broken JSON.
    header.resize(1023, ' ');
    writeAll(path(), QByteArray::fromStdString(header + "\n" + recordLine("2026-03-01 10:00:00", "kept")));

    auto store = makeStore();
    store.append({recordLine("2026-03-01 10:00:01", "more")}, 0);
    store.snapshot();

    const QByteArray bytes = file();
    const base::Json json = headerOf(bytes);
    EXPECT_EQ(json["metadataRecovered"], true);
    EXPECT_EQ(json["trimCount"], GetParam().trimCount);
    EXPECT_EQ(json["earliest"], "2026-03-01 10:00:00");
    EXPECT_TRUE(bytes.contains("] [CODE] kept\n"));
    EXPECT_TRUE(bytes.endsWith("] [CODE] more\n"));
    EXPECT_EQ(bytes.indexOf('\n'), 1023);

    // The second store reads a header that now parses, so the mark has to come from the file
    // itself.
    auto reopened = makeStore();
    reopened.snapshot();
    EXPECT_EQ(headerOf(file())["metadataRecovered"], true);
}

// One bad member does not cost the good ones: trimCount survives as 4 and 2 where the JSON parses,
// and falls to 0 where it does not.
INSTANTIATE_TEST_SUITE_P(
    Headers, LoganFileStoreHeaderTest,
    ::testing::Values(DamagedHeader{"Unparsable", "{\"trimCount\":4,", 0},
                      DamagedHeader{"WrongType", "{\"trimCount\":4,\"droppedCount\":\"x\",\"lastTrim\":\"never\"}", 4},
                      DamagedHeader{"OverlongText",
                                    "{\"trimCount\":2,\"droppedCount\":1,\"earliest\":\"" + std::string(900, 'e') + "\"}",
                                    2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoganFileStoreTest, AHeaderCutWhileFirstWrittenIsCompletedBeforeRecordsFollow) {
    // Records appended straight after this fragment would land inside the header's 1024 bytes, so
    // the header must be filled up first.
    writeAll(path(), "# Lumvale-log-v2 {\"earliest\":\"unkn");
    auto store = makeStore();
    store.append({recordLine("2026-03-01 10:00:00", "first")}, 0);
    store.snapshot();

    const QByteArray bytes = file();
    EXPECT_EQ(bytes.indexOf('\n'), 1023);
    EXPECT_EQ(bytes.mid(1024).toStdString(), recordLine("2026-03-01 10:00:00", "first"));
}

TEST_F(LoganFileStoreTest, ClearRemovesTheFileAndItsSiblingsAndResetsTheMetadata) {
    auto store = makeStore();
    store.append({recordLine("2026-03-01 10:00:00", "a")}, 5);
    writeAll(sibling(".backup"), "x");
    store.clear();
    EXPECT_FALSE(fs.exists(path()));
    EXPECT_FALSE(fs.exists(sibling(".backup")));
    EXPECT_EQ(store.metadata().droppedCount, 0);
    EXPECT_EQ(store.metadata().earliest, "unknown");

    // The same store stays usable: this append creates a new file whose header knows nothing of
    // the 10:00:00 record.
    store.append({recordLine("2026-03-01 12:00:00", "b")}, 0);
    EXPECT_EQ(headerOf(file())["earliest"], "2026-03-01 12:00:00");
}

TEST(LoganFileStoreRecordTime, ReadsOnlyValidRecordStarts) {
    struct Case {
        std::string line;
        std::string time;
    };
    // Dates follow the calendar, so 29 February passes in 2024 and fails in 2026. The stamp must
    // open the line, followed by a known type and a space; later bytes do not matter, which is why
    // only the last row passes with broken UTF-8. Keep the blank after \xfe, or the hex escape
    // would swallow the "b" of "broken".
    const Case cases[] = {
        {"[2026-03-01 10:00:00] [AWG] [awg] up\n", "2026-03-01 10:00:00"},
        {"[2024-02-29 23:59:59] [WEBSOCKET] x", "2024-02-29 23:59:59"},
        {"[2026-02-29 10:00:00] [CODE] not a leap year\n", "unknown"},
        {"[2026-13-01 10:00:00] [CODE] month 13\n", "unknown"},
        {"[2026-03-01 24:00:00] [CODE] hour 24\n", "unknown"},
        {"[2026-03-01 10:00:00] [INFO] unknown type\n", "unknown"},
        {"  [2026-03-01 10:00:00] [CODE] indented\n", "unknown"},
        {std::string(200, 'x') + "[2026-03-01 10:00:00] [CODE] late\n", "unknown"},
        {"[2026-03-01 10:00:00] [CODE]\xff\xfe broken utf-8\n", "unknown"},
        {"[2026-03-01 10:00:00] [CODE] \xff\xfe broken after the start\n", "2026-03-01 10:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoganFileStore::recordTime(c.line), c.time) << c.line;
}

}  // namespace
