// The access-code countdown on the fake clock: its texts, the one expiry report (also
// for a code already expired), a changed expiry followed without a restart, two
// countdowns of one code reaching zero in the same tick, and no timer left behind.
#include "app/pages/device/device_detail/access_code_countdown.h"
#include "base/async/fake_clock.h"
#include "tests/support/run_loop.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace lumvale {
namespace {

using namespace std::chrono_literals;

// Countdowns made by a test are locals of its body, so they are gone before the two clocks they
// run on.
class AccessCodeCountdownTest : public ::testing::Test {
protected:
    // The fake clock's time in whole milliseconds since its epoch, the unit and origin
    // setExpiresAtMs() takes.
    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    }
    // Hands back a countdown that is already running. Clock, format and expiry are set before
    // start(), because start() decides from them whether a timer is needed at all. A zero or
    // negative `expiresInMs` gives a code that has already run out.
    std::unique_ptr<AccessCodeCountdown> started(std::int64_t expiresInMs, bool compact = false) {
        auto countdown = std::make_unique<AccessCodeCountdown>();
        countdown->setClock(&viewClock);
        countdown->setCompact(compact);
        countdown->setExpiresAtMs(nowMs() + expiresInMs);
        countdown->start();
        return countdown;
    }

    base::FakeClock clock;
    ViewClock viewClock{clock};
};

// Time left and the two texts it reads.
struct TextCase {
    const char* name;
    // May be negative: the expiry then lies in the past, and both texts stay at zero.
    std::int64_t leftMs;
    const char* longText;
    const char* compactText;
};

class AccessCodeCountdownText : public AccessCodeCountdownTest, public testing::WithParamInterface<TextCase> {};

// A started second counts as a whole one: 1'200 ms left reads as 2 seconds, not 1.
TEST_P(AccessCodeCountdownText, RoundsUpTheSecondsLeft) {
    EXPECT_EQ(started(GetParam().leftMs)->text(), QString::fromLatin1(GetParam().longText));
    EXPECT_EQ(started(GetParam().leftMs, true)->text(), QString::fromLatin1(GetParam().compactText));
}

// Minutes are not carried into hours: 7'500'000 ms is 7500 s, which reads 125m 00s.
INSTANTIATE_TEST_SUITE_P(Times, AccessCodeCountdownText,
                         testing::Values(TextCase{"minuteAndFive", 65'000, "Exp: 1m 05s", "(01:05)"},
                                         TextCase{"oneAndAFifth", 1'200, "Exp: 0m 02s", "(00:02)"},
                                         TextCase{"overAnHour", 7'500'000, "Exp: 125m 00s", "(125:00)"},
                                         TextCase{"expired", -5'000, "Exp: 0m 00s", "(00:00)"}),
                         [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(AccessCodeCountdownTest, ACodeAlreadyExpiredReportsOnceWithoutATimer) {
    auto countdown = started(0);
    // The spy is attached after start() has run, so it can see the report only because that comes
    // later, from the event loop.
    QSignalSpy expired(countdown.get(), &AccessCodeCountdown::expired);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_EQ(expired.count(), 0) << "right after this step, not inside it";
    ASSERT_TRUE(test::runUntil([&] { return expired.count() == 1; }));
    // Five more seconds and another round of events give a second report the chance to show up.
    clock.advance(5s);
    QCoreApplication::processEvents();
    EXPECT_EQ(expired.count(), 1);
}

TEST_F(AccessCodeCountdownTest, EachTickReadsTheExpiryItCarriesNow) {
    auto countdown = started(10'000);
    QSignalSpy expired(countdown.get(), &AccessCodeCountdown::expired);
    clock.advance(1s);
    EXPECT_EQ(countdown->remainingSeconds(), 9);
    // 9 s left plus 60 s makes 69, and the next tick takes one off: 68.
    countdown->setExpiresAtMs(countdown->expiresAtMs() + 60'000);
    clock.advance(1s);
    EXPECT_EQ(countdown->remainingSeconds(), 68);
    // Half a second ahead, so the tick one second later finds the expiry passed: it shows 0
    // instead of a negative number and reports at once.
    countdown->setExpiresAtMs(nowMs() + 500);
    clock.advance(1s);
    EXPECT_EQ(countdown->remainingSeconds(), 0);
    EXPECT_EQ(expired.count(), 1);
    EXPECT_EQ(clock.pendingTimers(), 0u) << "the timer stops with the expiry";
}

TEST_F(AccessCodeCountdownTest, TheEntryAndItsDialogReachZeroInTheSameTickAndLeaveNoTimer) {
    auto entry = started(3'000);
    auto dialog = started(3'000, true);
    QSignalSpy entryExpired(entry.get(), &AccessCodeCountdown::expired);
    QSignalSpy dialogExpired(dialog.get(), &AccessCodeCountdown::expired);
    // Each countdown owns a timer, even when both show the same code.
    EXPECT_EQ(clock.pendingTimers(), 2u);
    clock.advance(2s);
    EXPECT_EQ(entryExpired.count() + dialogExpired.count(), 0);
    clock.advance(1s);
    EXPECT_EQ(entryExpired.count(), 1);
    EXPECT_EQ(dialogExpired.count(), 1);

    // A countdown that goes takes its timer with it.
    auto running = started(60'000);
    // The two countdowns above have stopped theirs, so the one pending timer belongs to `running`.
    EXPECT_EQ(clock.pendingTimers(), 1u);
    running.reset();
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

}  // namespace
}  // namespace lumvale
