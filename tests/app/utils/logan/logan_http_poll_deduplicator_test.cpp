/*
 * Checks the table that decides whether a repeated poll is worth writing. Each shouldWrite call
 * both answers and remembers what it was given, so the answers depend on the order of calls.
 * Requests and results are keyed by a poll name, and the table keeps 128 keys.
 */
#include "app/utils/logan/logan_http_poll_deduplicator.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

TEST(LoganHttpPollDeduplicator, AResultIsWrittenWhenItDiffersFromThePollsPreviousOne) {
    LoganHttpPollDeduplicator table;
    EXPECT_TRUE(table.shouldWriteRequest("poll"));
    EXPECT_FALSE(table.shouldWriteRequest("poll"));
    struct Step {
        std::optional<std::string> body;
        std::optional<std::string> errorType;
        const char* kind;
        std::optional<int> status;
        bool written;
    };
    // All steps use one key, and each is compared with the step just before it. The return to
    // {"a":1} is written because only the latest result is remembered. Going from 500 to 502 with
    // the same body is written too, so the status alone makes a difference.
    const Step steps[] = {
        {"{\"a\":1}", std::nullopt, "response", 200, true},
        {"{\"a\":1}", std::nullopt, "response", 200, false},
        {"{\"a\":2}", std::nullopt, "response", 200, true},
        {"{\"a\":1}", std::nullopt, "response", 200, true},  // changed back
        {"{\"a\":1}", "badResponse", "error", 500, true},
        {"{\"a\":1}", "badResponse", "error", 500, false},
        {"{\"a\":1}", "badResponse", "error", 502, true},
        {std::nullopt, "receiveTimeout", "error", std::nullopt, true},
        {std::nullopt, "receiveTimeout", "error", std::nullopt, false},
        {std::nullopt, "cancel", "error", std::nullopt, true},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(table.shouldWriteResult("poll", step.body, step.errorType, step.kind, step.status), step.written)
            << step.kind << " " << step.body.value_or("none") << " " << step.status.value_or(0);
    }
    // Equal to the last step but under another key, so it is new there.
    EXPECT_TRUE(table.shouldWriteResult("other poll", std::nullopt, "cancel", "error", std::nullopt));
}

TEST(LoganHttpPollDeduplicator, TheLeastRecentlyUsedKeyGoesBeyondOneHundredTwentyEight) {
    LoganHttpPollDeduplicator table;
    for (int i = 0; i < 128; ++i) table.shouldWriteRequest("k" + std::to_string(i));
    // Being refused still counts as use, which leaves k1 as the oldest key.
    EXPECT_FALSE(table.shouldWriteRequest("k0"));  // k0 becomes the newest
    EXPECT_TRUE(table.shouldWriteRequest("k128"));  // pushes out k1
    EXPECT_FALSE(table.shouldWriteRequest("k0"));
    EXPECT_TRUE(table.shouldWriteRequest("k1"));
}

TEST(LoganHttpPollDeduplicator, DigestIsTheLowerCaseSha256) {
    EXPECT_EQ(LoganHttpPollDeduplicator::digest("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
