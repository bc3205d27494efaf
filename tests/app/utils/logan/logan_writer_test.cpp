/*
 * Checks the log writer from both ends of its message channel. The first tests drive LoganWriter
 * against a scripted worker: records are queued, sent in batches as requests of the form [id,
 * command, arguments], and the next batch waits until the previous one is answered or given up.
 * The middle tests feed such requests straight into LoganWorkerCore, over a real file whose writes
 * can be made to fail. The last ones join the two with a real thread. Where the clock is fake, a
 * test must both advance it and settle the queued messages before it looks at results.
 */
#include "app/utils/logan/logan_writer.h"

#include "app/utils/logan/logan_record_encoder.h"
#include "base/async/combinators.h"
#include "base/async/dispatcher.h"
#include "base/async/fake_clock.h"
#include "tests/app/utils/logan/logan_test_files.h"
#include "tests/support/run_loop.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace lumvale;

namespace {

using namespace std::chrono_literals;
using base::Json;

// Runs what the ports and the async runtime have queued on this thread.
void settle() {
    // Delivering one message can queue another, so a single pass is not enough. The clock is not
    // moved here, which lets tests tell immediate work from delayed work.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::sendPostedEvents();
        base::drainPosted();
    }
}

// A worker on the test thread that remembers every request and answers only
// when the test says so.
class ScriptedWorker {
public:
    // One started worker as the test sees it. The launches list shares ownership, so stopped and
    // received can still be read after the writer has dropped its handle.
    struct Launch {
        LoganWorkerLaunch args;
        std::shared_ptr<LoganMailbox> requests;
        std::vector<Json> received;
        bool stopped = false;
    };

    bool announce = true;  // send the request port at start
    std::vector<std::shared_ptr<Launch>> launches;

    LoganWorkerLauncher launcher() {
        return [this](LoganWorkerLaunch args) -> std::unique_ptr<LoganWorkerHandle> {
            auto launch = std::make_shared<Launch>();
            launch->args = args;
            // The launch owns this mailbox, so a strong pointer in its handler would make the two
            // keep each other alive.
            launch->requests = LoganMailbox::open([weak = std::weak_ptr(launch)](LoganMessage message) {
                if (auto launch = weak.lock()) launch->received.push_back(message.value);
            });
            // The writer learns where to send requests from this message, which has no value and
            // carries the port; until then a batch has nowhere to go.
            if (announce) args.replyPort->send({nullptr, launch->requests});
            launches.push_back(launch);
            return std::make_unique<Handle>(launch);
        };
    }

    // Needs at least one launch. The helpers below index into the newest worker's requests, so
    // numbering starts again at 0 after a restart.
    Launch& last() { return *launches.back(); }
    const Json& request(std::size_t index) { return last().received.at(index); }
    // An answer is [request id, result]. The id is copied from the request, so the writer can
    // match the two.
    void reply(std::size_t index, Json result) {
        last().args.replyPort->send({Json::array({request(index)[0], std::move(result)}), nullptr});
    }
    // The word comes first and the id second, the reverse of an answer.
    void progress(std::size_t index) {
        last().args.replyPort->send({Json::array({"progress", request(index)[0]}), nullptr});
    }

private:
    struct Handle final : LoganWorkerHandle {
        explicit Handle(std::shared_ptr<Launch> launch) : launch(std::move(launch)) {}
        // Closing the port as well as setting the flag means that a stopped worker receives no
        // further requests.
        void stop() override {
            launch->stopped = true;
            launch->requests->close();
        }
        std::shared_ptr<Launch> launch;
    };
};

class LoganWriterTest : public ::testing::Test {
protected:
    LoganWriterTest()
        : writer(LoganWriter::create([] { return base::Future<std::string>::value("/unused/Lumvale_win_log.txt"); },
                                     worker.launcher())) {}
    ~LoganWriterTest() override {
        // Abort comes before settling, so that messages still queued run now, while the worker and
        // the clock they may touch exist.
        writer->abort();
        settle();
    }

    void add(std::string message, bool critical = false, LoganLogType type = LoganLogType::code) {
        writer->add(std::move(message), type, std::nullopt, critical, false, "2026-01-01 00:00:00");
    }
    void step(base::Duration by) {
        clock->advance(by);
        settle();
    }
    const Json& records(std::size_t request) { return worker.request(request)[2]["records"]; }

    // The writer is built from worker.launcher(), which captures the worker's address, so worker
    // must be declared before it; the clock comes first because the writer's delays run on it.
    base::ScopedFakeClock clock;
    ScriptedWorker worker;
    std::shared_ptr<LoganWriter> writer;
};

TEST_F(LoganWriterTest, BatchesWaitForThePumpDelayUnlessFull) {
    for (int i = 0; i < 99; ++i) add("record " + std::to_string(i));
    step(1999ms);
    EXPECT_TRUE(worker.launches.empty());
    step(1ms);
    ASSERT_EQ(worker.last().received.size(), 1u);
    EXPECT_EQ(records(0).size(), 99u);
    EXPECT_EQ(records(0)[0][logan_record::kSequence], 1);
    EXPECT_EQ(records(0)[98][logan_record::kMessage], "record 98");
    // Without this answer the second batch would stay queued, however full it is.
    worker.reply(0, true);
    settle();

    // The hundredth record fills the batch, so settling is enough to send it and the clock stays
    // where it is.
    for (int i = 0; i < 100; ++i) add("more");
    settle();
    ASSERT_EQ(worker.last().received.size(), 2u);
    EXPECT_EQ(records(1).size(), 100u);
    EXPECT_EQ(worker.request(1)[1], "append");
    EXPECT_EQ(worker.request(1)[2]["maxBytes"], 10485760);
}

TEST_F(LoganWriterTest, BatchesStopAt64KiBOfEstimatedSizeButAlwaysTakeOneRecord) {
    // The estimate is three bytes per character plus 512: 3 x 30,000 + 512 = 90,512, against a
    // limit of 65,536. A batch that refused its first record for size would block the queue for
    // good.
    add(std::string(30000, 'a'));  // 90,512 estimated bytes: alone over the batch limit
    add("small");
    settle();
    ASSERT_EQ(worker.last().received.size(), 1u);
    EXPECT_EQ(records(0).size(), 1u);
    EXPECT_EQ(records(0)[0][logan_record::kSize], 90512);
    worker.reply(0, true);
    settle();
    ASSERT_EQ(worker.last().received.size(), 2u);
    EXPECT_EQ(records(1)[0][logan_record::kMessage], "small");
}

TEST_F(LoganWriterTest, OverlongMessagesAreReplacedByTheirLength) {
    add(std::string(262144, 'x'));
    // The length is counted in UTF-16 units: this character takes four bytes in UTF-8 but two
    // units, so the total is 262,144 + 2. The plain message above sits exactly on the limit and
    // passes unchanged.
    add(std::string(262144, 'x') + "\xF0\x9F\x98\x80");  // 262,146 UTF-16 code units
    settle();
    EXPECT_EQ(records(0)[0][logan_record::kMessage].get<std::string>().size(), 262144u);
    worker.reply(0, true);
    settle();
    EXPECT_EQ(records(1)[0][logan_record::kMessage], "oversizedLogOmitted=true originalCodeUnits=262146");
}

// Records of 3 x 4,884 + 512 = 15,164 estimated bytes, named by their first five characters.
std::string sizedRecord(const char* kind, int index) {
    // Adding 1000 keeps the number at four digits, so a one-letter kind gives a five-character
    // name such as n1004. The padding takes the prefix into account, which makes the size the same
    // for each kind.
    std::string text = std::string(kind) + std::to_string(1000 + index);
    return text + std::string(4884 - text.size(), '.');
}

class LoganWriterQueueTest : public LoganWriterTest {
protected:
    // Accepts every batch; the names of the records written and the lost count of each batch.
    void acceptAll() {
        settle();
        // The size is read again on each round because an answer can bring the next batch; the
        // loop ends when one brings none. Names and lost count are copied before replying, since a
        // new request may move the stored ones.
        for (std::size_t answered = 0; answered < worker.last().received.size(); ++answered) {
            for (const auto& record : records(answered)) written.push_back(record["message"].get<std::string>().substr(0, 5));
            lost.push_back(worker.request(answered)[2]["lost"].get<std::int64_t>());
            worker.reply(answered, true);
            settle();
        }
    }

    std::vector<std::string> written;
    std::vector<std::int64_t> lost;
};

TEST_F(LoganWriterQueueTest, OrdinaryRecordsAreRefusedAndCriticalOnesEvictTheOldest) {
    // Nothing is settled while these are added: the first batch (4 records)
    // waits for its worker and still counts against the queue.
    for (int i = 0; i < 121; ++i) add(sizedRecord("n", i));  // 1,834,844 bytes
    add(sizedRecord("refused", 0));                          // over 1,835,008
    // With 17 critical records the total is 2,092,632 bytes, which still fits. The next would make
    // it 2,107,796, so the oldest ordinary record gives way.
    for (int i = 0; i < 18; ++i) add(sizedRecord("c", i), true);  // the 18th evicts n1004
    // Seventeen evictions would still leave about 2,105,000 bytes, too many; the eighteenth brings
    // the total to about 2,090,000.
    add("big" + std::string(90000, '.'), true);  // 270,512 bytes: evicts n1005 to n1022
    acceptAll();

    std::vector<std::string> expected;
    for (int i = 0; i < 121; ++i) {
        if (i < 4 || i > 22) expected.push_back(sizedRecord("n", i).substr(0, 5));
    }
    for (int i = 0; i < 18; ++i) expected.push_back(sizedRecord("c", i).substr(0, 5));
    expected.push_back("big..");
    EXPECT_EQ(written, expected);
    ASSERT_GE(lost.size(), 2u);
    // The first batch was made up before anything was lost, so the losses are reported with the
    // second.
    EXPECT_EQ(lost[0], 0);
    EXPECT_EQ(lost[1], 20);  // 1 refused + 19 evicted
}

TEST_F(LoganWriterQueueTest, ACriticalRecordThatCannotFitEvictsNothing) {
    for (int i = 0; i < 5; ++i) add(sizedRecord("n", i));       // 4 in the first batch, n1004 queued
    for (int i = 0; i < 128; ++i) add(sizedRecord("c", i), true);  // 2,016,812 bytes in all
    // Critical records do not make room for one another, and giving up n1004 would still leave
    // about 2.27 million bytes. The new record is counted as lost and n1004 is kept.
    add("big" + std::string(90000, '.'), true);  // would not fit even without n1004
    acceptAll();

    EXPECT_EQ(std::count(written.begin(), written.end(), "n1004"), 1);
    EXPECT_EQ(std::count(written.begin(), written.end(), "big.."), 0);
    EXPECT_EQ(written.size(), 133u);
    EXPECT_EQ(lost.at(1), 1);
}

TEST_F(LoganWriterTest, FlushesShareABarrierAndCompleteWhenTheBatchIsSettled) {
    EXPECT_TRUE(writer->flush().isCompleted());
    add("one");
    const auto first = writer->flush();
    const auto second = writer->flush();
    // The clock does not move: a flush sends the waiting record without the 2 s delay.
    settle();
    ASSERT_EQ(worker.last().received.size(), 1u);
    EXPECT_FALSE(first.isCompleted());
    worker.reply(0, true);
    settle();
    EXPECT_TRUE(first.isCompleted());
    EXPECT_TRUE(second.isCompleted());
    EXPECT_EQ(worker.last().received.size(), 1u);
    EXPECT_TRUE(writer->flush().isCompleted());
}

TEST_F(LoganWriterTest, AWorkerThatNeverAnswersIsGivenUpAfter15Seconds) {
    add("first");
    const auto flushed = writer->flush();
    settle();
    ASSERT_EQ(worker.last().received.size(), 1u);
    // This record is not part of the open request, yet it is given up together with it. That is
    // why the next batch reports two lost records but one delivery failure.
    add("queued behind");
    step(14999ms);
    EXPECT_FALSE(flushed.isCompleted());
    EXPECT_FALSE(worker.last().stopped);
    step(1ms);
    EXPECT_TRUE(flushed.isCompleted());
    EXPECT_TRUE(worker.last().stopped);

    add("next");
    step(2s);
    ASSERT_EQ(worker.launches.size(), 2u);
    const Json& args = worker.request(0)[2];
    EXPECT_EQ(args["lost"], 2);
    EXPECT_EQ(args["deliveryFailures"], 1);
    EXPECT_NE(args["firstDeliveryFailure"], "none");
    EXPECT_EQ(args["firstDeliveryFailure"], args["lastDeliveryFailure"]);
    EXPECT_EQ(records(0).size(), 1u);

    // An accepted batch clears the loss and failure figures, so the request after it reports zeros
    // and none.
    worker.reply(0, true);
    add("clean");
    step(2s);
    EXPECT_EQ(worker.request(1)[2]["lost"], 0);
    EXPECT_EQ(worker.request(1)[2]["deliveryFailures"], 0);
    EXPECT_EQ(worker.request(1)[2]["firstDeliveryFailure"], "none");
}

TEST_F(LoganWriterTest, ProgressKeepsARequestOpen) {
    add("slow");
    const auto flushed = writer->flush();
    settle();
    step(10s);
    // Progress at 10 s moves the 15 s deadline to 25 s. Without it the request would be given up 5
    // s into the next step.
    worker.progress(0);
    settle();
    step(14s);  // 24 s after sending, 14 s after progress
    EXPECT_FALSE(flushed.isCompleted());
    worker.reply(0, true);
    settle();
    EXPECT_TRUE(flushed.isCompleted());
    EXPECT_FALSE(worker.last().stopped);
}

TEST_F(LoganWriterTest, ARejectedBatchOrAnExitedWorkerGivesTheRecordsUp) {
    add("rejected");
    step(2s);
    // A null result means the batch was not written. The worker stays in use, so the next record
    // goes to the same launch.
    worker.reply(0, nullptr);
    settle();
    add("lost on exit");
    step(2s);
    worker.last().args.exitPort->send({Json::array({"exit"}), nullptr});
    settle();
    EXPECT_TRUE(worker.last().stopped);

    add("written");
    step(2s);
    ASSERT_EQ(worker.launches.size(), 2u);
    // No batch succeeded in between, so both losses are carried over to the new worker's first
    // request.
    EXPECT_EQ(worker.request(0)[2]["lost"], 2);
    EXPECT_EQ(worker.request(0)[2]["deliveryFailures"], 2);
}

TEST_F(LoganWriterTest, AbortReleasesWaitersAndIgnoresLaterRecords) {
    add("pending");
    const auto flushed = writer->flush();
    settle();
    writer->abort();
    // There is no settling before this check: abort itself completes the waiting flush.
    EXPECT_TRUE(flushed.isCompleted());
    EXPECT_TRUE(worker.last().stopped);
    add("ignored");
    step(5s);
    EXPECT_EQ(worker.launches.size(), 1u);
    EXPECT_TRUE(writer->flush().isCompleted());
}

TEST_F(LoganWriterTest, SnapshotFlushesFirstAndReturnsTheCopy) {
    add("record");
    // The copy must contain the record just added, so the append is sent first and the snapshot
    // request follows its answer.
    const auto copy = writer->snapshot();
    settle();
    worker.reply(0, true);
    settle();
    ASSERT_EQ(worker.last().received.size(), 2u);
    EXPECT_EQ(worker.request(1)[1], "snapshot");
    worker.reply(1, "/copies/Lumvale_win_log.txt");
    settle();
    ASSERT_TRUE(copy.isCompleted());
    EXPECT_EQ(copy.result(), "/copies/Lumvale_win_log.txt");
}

// The worker's side, driven with the fake clock over a real file.
class LoganWorkerCoreTest : public ::testing::Test {
protected:
    // core is declared last because it takes the directory, the clock, the file system and the
    // reply list, which must exist before it and outlive it.
    LoganWorkerCoreTest()
        : core(dir.path() + "/Lumvale_win_log.txt", 10485760, [this](Json reply) { replies.push_back(reply); },
               *clock, fs) {}

    static Json record(const std::string& message, std::int64_t sequence) {
        return {{"message", message}, {"type", 0},       {"tag", ""},          {"time", "2026-01-01 08:00:00"},
                {"sequence", sequence}, {"size", 600}, {"critical", false}, {"preserveRaw", true}};
    }
    // The delivery figures are the same in each request built here; in these tests the health line
    // appears in the file for the request whose lost is 1.
    static Json append(std::int64_t id, Json records, std::int64_t lost = 0) {
        return Json::array({id, "append",
                            {{"records", std::move(records)},
                             {"maxBytes", 10485760},
                             {"lost", lost},
                             {"deliveryFailures", 1},
                             {"firstDeliveryFailure", "2026-01-01T07:00:00.000000"},
                             {"lastDeliveryFailure", "2026-01-01T07:30:00.000000"}}});
    }
    // Log lines start after the first 1,024 bytes of the file, which are skipped here.
    QByteArray body() { return logan_test::readAll(dir.path() + "/Lumvale_win_log.txt").mid(1024); }

    QTemporaryDir dir;
    base::ScopedFakeClock clock;
    logan_test::FaultyFileSystem fs;
    std::vector<Json> replies;
    LoganWorkerCore core;
};

TEST_F(LoganWorkerCoreTest, RetriesAfterOneAndFiveSecondsAndReportsTheFailuresLater) {
    // With 0 the first write already fails; -1 further down lets writes through again.
    fs.writesBeforeFailure = 0;
    core.receive(append(1, Json::array({record("one", 1)})));
    core.receive(Json::array({2, "snapshot", Json::object()}));
    EXPECT_TRUE(replies.empty());
    clock->advance(999ms);
    EXPECT_TRUE(replies.empty());
    // The attempts fall at 0 s, 1 s and 6 s, as the second wait of 5 s starts at the second
    // failure.
    clock->advance(1ms);  // second attempt
    clock->advance(4999ms);
    EXPECT_TRUE(replies.empty());
    clock->advance(1ms);  // third attempt fails too
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], Json::array({1, nullptr}));
    EXPECT_EQ(replies[1][0], 2);  // served only after the append ended

    fs.writesBeforeFailure = -1;
    core.receive(append(3, Json::array({record("two", 2)}), 1));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[2], Json::array({3, true}));
    const std::string written = body().toStdString();
    // writeFailures counts the three failed attempts of the first batch. dropped is the lost value
    // of this request: the worker does not add record one itself, as its null answer leaves that
    // to the writer.
    EXPECT_EQ(written.rfind("[2026-01-01 08:00:00] [ERROR] [Logan] writerHealth dropped=1 writeFailures=3 firstFailure=", 0),
              0u)
        << written;
    EXPECT_NE(written.find(" deliveryFailures=1 firstDeliveryFailure=2026-01-01T07:00:00.000000 "
                           "lastDeliveryFailure=2026-01-01T07:30:00.000000\n[2026-01-01 08:00:00] [CODE] two\n"),
              std::string::npos);

    core.receive(append(4, Json::array({record("three", 3)})));
    EXPECT_TRUE(body().endsWith("] [CODE] two\n[2026-01-01 08:00:00] [CODE] three\n"));
}

TEST_F(LoganWorkerCoreTest, ASecondAttemptThatSucceedsWritesTheBatchOnce) {
    fs.writesBeforeFailure = 0;
    core.receive(append(1, Json::array({record("once", 1)})));
    fs.writesBeforeFailure = -1;
    clock->advance(1s);
    EXPECT_EQ(replies, (std::vector<Json>{Json::array({1, true})}));
    EXPECT_EQ(body(), "[2026-01-01 08:00:00] [CODE] once\n");
}

TEST_F(LoganWorkerCoreTest, UnknownCommandsAndMalformedRequestsAreAnsweredWithNone) {
    // Even a request that cannot be served gets an answer, because the writer would otherwise wait
    // out its 15 s and give the worker up.
    core.receive(Json::array({1, "compact", Json::object()}));
    core.receive(Json::array({2, "append", Json::object()}));
    core.receive(Json::array({3, "clear", Json::object()}));
    EXPECT_EQ(replies, (std::vector<Json>{Json::array({1, nullptr}), Json::array({2, nullptr}), Json::array({3, true})}));
}

// Starts a writer's workers on threads of their own, as the application does, and counts
// those that have not ended. The process's count would also hold the threads of writers
// that other tests left open, such as the log facade's.
class OwnWorkerThreads {
public:
    LoganWorkerLauncher launcher() const {
        return [live = _live, start = loganThreadLauncher()](LoganWorkerLaunch launch) {
            ++*live;
            // The init capture copies the original exit port before the assignment replaces it, so
            // the new mailbox can count the exit and still pass the message on. If it were not
            // forwarded, the writer would not hear that its thread ended.
            launch.exitPort = LoganMailbox::open([live, exit = launch.exitPort](LoganMessage message) {
                if (message.value == Json::array({"exit"})) --*live;
                exit->send(std::move(message));
            });
            return start(std::move(launch));
        };
    }
    bool allEnded() const { return test::runUntil([live = _live] { return *live == 0; }); }

private:
    std::shared_ptr<int> _live = std::make_shared<int>(0);
};

// The real thread, writing a real file.
TEST(LoganWriterThread, WritesRecordsToTheFileAndHoldsTheFileLockWhileAlive) {
    QTemporaryDir dir;
    // The logs directory does not exist yet, so the writing side has to create it.
    const std::string path = (dir.path() + "/logs/Lumvale_win_log.txt").toStdString();
    const OwnWorkerThreads threads;
    auto writer = LoganWriter::create([path] { return base::Future<std::string>::value(path); }, threads.launcher());
    writer->add("first [UpdateService] line", LoganLogType::code, std::string("[UpdateService]"), false, false,
                "2026-01-01 10:00:00");
    writer->add("second line", LoganLogType::awg, std::nullopt, true, false, "2026-01-01 10:00:01");
    ASSERT_TRUE(test::runUntilComplete(writer->flush()));

    // Brackets in the tag become underscores while those in the message stay. The awg record has
    // no tag and is labelled awg.
    const QByteArray bytes = logan_test::readAll(QString::fromStdString(path));
    EXPECT_EQ(bytes.mid(1024).toStdString(),
              "[2026-01-01 10:00:00] [CODE] [_UpdateService_] first [UpdateService] line\n"
              "[2026-01-01 10:00:01] [AWG] [awg] second line\n");

    QLockFile competing(QString::fromStdString(path) + ".lock");
    EXPECT_FALSE(competing.tryLock(0));
    writer->abort();
    // Abort does not wait for the thread, and the lock is held until the thread ends, so the
    // second tryLock has to come after this wait.
    ASSERT_TRUE(threads.allEnded());
    EXPECT_TRUE(competing.tryLock(0));
}

// The longest message the writer takes, a query nested in its own value all the way down:
// masked on the writer's thread and written, not dropped, the writer still alive.
TEST(LoganWriterThread, MasksAndWritesTheLongestNestedQuery) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/logs/Lumvale_win_log.txt").toStdString();
    const OwnWorkerThreads threads;
    auto writer = LoganWriter::create([path] { return base::Future<std::string>::value(path); }, threads.launcher());
    // Pieces of five characters are added while one more and the closing x still fit. For a limit
    // of 262,144 that gives 52,428 pieces and 262,141 characters.
    std::string message;
    while (static_cast<std::int64_t>(message.size()) + 6 <= LoganWriter::kMaxMessageUnits) message += "/a?y=";
    message += "x";
    writer->add(message, LoganLogType::code, std::nullopt, false, false, "2026-01-01 10:00:00");
    ASSERT_TRUE(test::runUntilComplete(writer->flush()));

    // The outermost query stays readable, four nested levels are kept in percent-encoded form, and
    // everything deeper is replaced by one redaction mark.
    EXPECT_EQ(logan_test::readAll(QString::fromStdString(path)).mid(1024).toStdString(),
              "[2026-01-01 10:00:00] [CODE] /a?y=%2Fa%3Fy%3D%2Fa%3Fy%3D%2Fa%3Fy%3D%2Fa%3Fy%3D<redacted>\n");
    writer->abort();
    ASSERT_TRUE(threads.allEnded());
}

}  // namespace
