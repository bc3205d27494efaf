// The power button's rules: what each VPN status shows at creation and once applied, the
// spin's direction and clock across rebuilds, the failure accent across statuses, the
// breathing, and what a tap asks for.
#include "app/pages/connection/connecting/connecting_page.h"
#include "app/pages/connection/connecting/ring_painters.h"
#include "app/theme/base_color.h"
#include "tests/support/stepped_animations.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace lumvale {
namespace {

using CS = ConnectionState::Value;
using VS = VpnConnectStatus;

// A button on a screen whose frames the test draws.
class DualRingButtonStateTest : public ::testing::Test {
protected:
    // Creates the button with `status` and draws its first frame.
    void create(VS status) {
        // The status goes in before componentComplete(), so the button is created from it. What
        // the status sets in motion, such as a spin, waits in `frames` until frame() runs it.
        state.setVpnStatus(status);
        state.componentComplete();
        frame();
        // Clocks started now join the animation timer on the next step: a zero step lets
        // them join at the current time.
        animations.step(0);
    }
    // Runs what waited for the next frame.
    void frame() {
        std::deque<std::function<void()>> due;
        // Swapping empties the queue before the tasks run. A task that asks for another frame then
        // waits for the next frame() call, and its push_back cannot invalidate the iterators of
        // the loop below.
        due.swap(frames);
        for (auto& task : due) task();
    }
    // A new configuration from the owner, and its frame.
    void rebuildWith(VS status) {
        state.setVpnStatus(status);
        frame();
        animations.step(0);
    }
    std::optional<int> tapTarget() {
        // The spy is local and made just before the tap, so it holds this tap's request and no
        // earlier one. No signal becomes nullopt, which the tests read as an ignored tap.
        QSignalSpy asked(&state, &DualRingButtonState::toggleRequested);
        state.tap();
        if (asked.isEmpty()) return std::nullopt;
        return asked.takeFirst().at(0).toInt();
    }
    // The ring the view draws where the spinner is hidden.
    QColor innerRingColor() const {
        return InnerRingPainter::ringColor(state.connectionState(), state.vpnStatus(), state.accentColor());
    }

    test::SteppedAnimations animations;
    // The callbacks handed to `state` read onScreen and `frames`, so both are declared above it:
    // members are built in this order and destroyed in reverse.
    bool onScreen = true;
    std::deque<std::function<void()>> frames;
    // The button asks the first callback whether it is still on screen and gives the second its
    // work for after the frame. Here that work is queued, so a test can change onScreen between
    // the two.
    DualRingButtonState state{[this] { return onScreen; }, [this](std::function<void()> task) { frames.push_back(std::move(task)); }};
};

// One row of the status table: `created` is the state right after componentComplete(), `applied`
// the state once the first frame has run.
struct ButtonStatusCase {
    const char* name;
    VS status;
    CS created;
    CS applied;
    bool spins;
    // Compared for spinning rows alone; in the others the value has no effect.
    bool clockwise;
    // The failure flag, which can be on while the ring stays blue: the Unavailable row has accent
    // true and kRingBlue.
    bool accent;
    bool outPicture;
    QRgb outerRing;
    bool breathes;
    // What a tap asks for; none: nothing.
    std::optional<CS> tap;
    QRgb ring;  // the spinner's colour while spinning, else the inner ring's
};

class StatusTableTest : public DualRingButtonStateTest, public ::testing::WithParamInterface<ButtonStatusCase> {};

TEST_P(StatusTableTest, ShowsTheStatusAtCreationAndOnceApplied) {
    const ButtonStatusCase& c = GetParam();
    state.setVpnStatus(c.status);
    state.componentComplete();
    EXPECT_EQ(state.connectionState(), c.created);
    // Even a spinning status shows no spin yet: it starts when the queued first-frame work runs.
    EXPECT_FALSE(state.showIndeterminateSpin());

    frame();
    EXPECT_EQ(state.connectionState(), c.applied);
    EXPECT_EQ(state.showIndeterminateSpin(), c.spins);
    EXPECT_EQ(state.indeterminateSpinActive(), c.spins);
    EXPECT_EQ(state.spinClock().isRunning(), c.spins);
    if (c.spins) { EXPECT_EQ(state.spinClockwise(), c.clockwise); }
    EXPECT_EQ(state.useFailureRingAccent(), c.accent);
    EXPECT_EQ(state.centreIcon(), QString::fromLatin1(c.outPicture ? DualRingButtonState::kOutPicture
                                                                   : DualRingButtonState::kConnectingPicture));
    EXPECT_EQ(state.outerRingColor().rgba(), c.outerRing);
    EXPECT_EQ(state.shouldShowBreathingRing(), c.breathes);
    EXPECT_EQ(state.breathingClock().isRunning(), c.breathes);
    // While spinning, the inner ring is hidden and the spinner is drawn in the accent colour, so
    // the column is checked against whichever of the two is seen.
    EXPECT_EQ((c.spins ? state.accentColor() : innerRingColor()).rgba(), c.ring);
    // The row's optional enum becomes an optional int, the type that tapTarget() reads out of the
    // signal.
    EXPECT_EQ(tapTarget(), c.tap ? std::optional<int>(*c.tap) : std::nullopt);
    // A tap asks; it changes nothing in the button.
    EXPECT_EQ(state.connectionState(), c.applied);
}

constexpr QRgb kRingBlue = 0xFF5271EC;
constexpr QRgb kRingOrange = 0xFFF5A623;
constexpr QRgb kRingLight = 0xFFF1F3FE;
constexpr QRgb kRingCream = 0xFFFFFCF0;
const QRgb kGrey = BaseColor::CircleGray1().rgba();

// outOfData, serverDown and unavailable are held as connected, so a tap on them asks for a
// disconnect. Disconnecting is the one row whose tap asks for nothing.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusTableTest,
    ::testing::Values(
        ButtonStatusCase{"Connected", VS::connected, CS::connected, CS::connected, false, true, false, false, kRingLight, true, CS::disconnected, kRingBlue},
        ButtonStatusCase{"Connecting", VS::connecting, CS::connecting, CS::connecting, true, false, false, false, kRingLight, false, CS::disconnected, kRingBlue},
        ButtonStatusCase{"Disconnected", VS::disconnected, CS::disconnected, CS::disconnected, false, true, false, false, kRingLight, false, CS::connected, kGrey},
        ButtonStatusCase{"Disconnecting", VS::disconnecting, CS::disconnecting, CS::disconnecting, true, true, false, false, kRingLight, false, std::nullopt, kRingBlue},
        ButtonStatusCase{"OutOfData", VS::outOfData, CS::connected, CS::connected, false, true, true, true, kRingCream, false, CS::disconnected, kRingOrange},
        ButtonStatusCase{"ServerDown", VS::serverDown, CS::connected, CS::connected, false, true, true, true, kRingCream, false, CS::disconnected, kRingOrange},
        ButtonStatusCase{"RemovedFromNetwork", VS::removedFromNetwork, CS::disconnected, CS::disconnected, false, true, false, false, kRingLight, false, CS::connected, kGrey},
        ButtonStatusCase{"Unavailable", VS::unavailable, CS::connected, CS::connected, false, true, true, false, kRingLight, false, CS::disconnected, kRingBlue}),
    [](const ::testing::TestParamInfo<ButtonStatusCase>& info) { return std::string(info.param.name); });

class SpinRebuildTest : public DualRingButtonStateTest, public ::testing::WithParamInterface<VS> {};

TEST_P(SpinRebuildTest, TheSameSpinningStatusRebuiltNeitherRestartsNorReversesTheSpin) {
    create(GetParam());
    // One turn takes a second, so 300 ms put the clock at 0.3.
    animations.step(300);
    const bool clockwise = state.spinClockwise();
    EXPECT_EQ(clockwise, GetParam() == VS::disconnecting);
    EXPECT_NEAR(state.spinClock().value(), 0.3, 1e-9);
    // Two kinds of rebuild follow each other: the same status set again, then a bare rebuild().
    // Neither may touch the running clock.
    rebuildWith(GetParam());
    state.rebuild();
    frame();
    // A clock that went on reads 0.3 + 0.1 = 0.4, while a restarted one would read 0.1. The angle
    // is 0.4 * 360 = 144 clockwise, or 360 - 144 = 216 the other way.
    animations.step(100);
    EXPECT_NEAR(state.spinClock().value(), 0.4, 1e-9);
    EXPECT_EQ(state.spinClockwise(), clockwise);
    // Clockwise turns with the clock, counter-clockwise against it.
    EXPECT_NEAR(state.spinnerRotation(), clockwise ? 144 : 216, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Spins, SpinRebuildTest, ::testing::Values(VS::connecting, VS::disconnecting),
                         [](const ::testing::TestParamInfo<VS>& info) { return std::string(vpnConnectStatusName(info.param)); });

TEST_F(DualRingButtonStateTest, DisconnectingRightAfterOutOfDataSpinsOrangeClockwise) {
    create(VS::outOfData);
    // Disconnecting on its own spins blue, as the table shows. The orange here is carried over
    // from outOfData, so the order of the two statuses matters.
    rebuildWith(VS::disconnecting);
    EXPECT_TRUE(state.showIndeterminateSpin());
    EXPECT_TRUE(state.spinClockwise());
    EXPECT_TRUE(state.useFailureRingAccent());
    EXPECT_EQ(state.accentColor().rgba(), kRingOrange);
}

TEST_F(DualRingButtonStateTest, UnavailableKeepsTheAccentForDisconnectingButConnectingTurnsItOff) {
    create(VS::unavailable);
    // The accent flag is already on, but the still ring of this status ignores it; the orange
    // comes out with the next spin.
    EXPECT_EQ(innerRingColor().rgba(), kRingBlue);
    EXPECT_FALSE(state.breathingClock().isRunning());
    rebuildWith(VS::disconnecting);
    EXPECT_EQ(state.accentColor().rgba(), kRingOrange);

    // Going back through unavailable turns the accent on again, so connecting has something to
    // clear.
    rebuildWith(VS::unavailable);
    rebuildWith(VS::connecting);
    EXPECT_TRUE(state.showIndeterminateSpin());
    EXPECT_FALSE(state.spinClockwise());
    EXPECT_EQ(state.accentColor().rgba(), kRingBlue);
}

TEST_F(DualRingButtonStateTest, ConnectedAfterASpinStopsItAtZeroAndBreathesUntilAnotherStatus) {
    create(VS::connecting);
    // Leaves the clock at 0.45, in mid-turn, so the zero below proves a reset and not a stop where
    // it stood.
    animations.step(450);
    rebuildWith(VS::connected);
    EXPECT_FALSE(state.spinClock().isRunning());
    EXPECT_EQ(state.spinClock().value(), 0);
    EXPECT_FALSE(state.showIndeterminateSpin());
    EXPECT_EQ(innerRingColor().rgba(), kRingBlue);
    EXPECT_TRUE(state.breathingClock().isRunning());

    // 1.0 -> 1.06 and 0.78 -> 1.0 over 2 s, and back.
    EXPECT_DOUBLE_EQ(state.outerRingScale(), 1.0);
    EXPECT_DOUBLE_EQ(state.outerRingOpacity(), 0.78);
    animations.step(2000);
    EXPECT_NEAR(state.outerRingScale(), 1.06, 1e-9);
    EXPECT_NEAR(state.outerRingOpacity(), 1.0, 1e-9);
    // Three seconds in all: two to reach 1.0, then one of the two seconds back, which gives 0.5.
    animations.step(1000);
    EXPECT_NEAR(state.breathingClock().value(), 0.5, 1e-9);

    // serverDown also counts as connected, yet it does not breathe: the breathing follows the VPN
    // status, not the connection state.
    rebuildWith(VS::serverDown);
    EXPECT_FALSE(state.breathingClock().isRunning());
    EXPECT_EQ(state.breathingClock().value(), 0);
}

TEST_F(DualRingButtonStateTest, RemovedWithDisabledAndBlockedDisconnectedIgnoreTaps) {
    create(VS::removedFromNetwork);
    state.setProperty("disabled", true);
    EXPECT_EQ(tapTarget(), std::nullopt);

    state.setProperty("disabled", false);
    // Disabled is lifted first, so the tap that is ignored next is stopped by connectBlocked
    // alone.
    state.setProperty("connectBlocked", true);
    EXPECT_EQ(tapTarget(), std::nullopt);
    // Blocking connects leaves disconnects alone.
    rebuildWith(VS::serverDown);
    EXPECT_EQ(tapTarget(), std::optional<int>(CS::disconnected));
}

TEST_F(DualRingButtonStateTest, ASpinEndedOffScreenKeepsItsLookUntilTheNextStatusOnScreen) {
    create(VS::connecting);
    onScreen = false;
    // Off screen the clock is still stopped, but the shown look and the connection state are left
    // at connecting.
    rebuildWith(VS::connected);
    EXPECT_FALSE(state.spinClock().isRunning());
    EXPECT_TRUE(state.showIndeterminateSpin());
    EXPECT_EQ(state.connectionState(), CS::connecting);

    onScreen = true;
    rebuildWith(VS::disconnected);
    EXPECT_FALSE(state.showIndeterminateSpin());
    EXPECT_EQ(state.connectionState(), CS::disconnected);
}

TEST_F(DualRingButtonStateTest, ACreatedButtonAppliesItsStatusOnlyWhenStillOnScreenAfterTheFirstFrame) {
    state.setVpnStatus(VS::connecting);
    state.componentComplete();
    // The button leaves the screen between its creation and its first frame, so the queued work
    // runs and applies nothing.
    onScreen = false;
    frame();
    EXPECT_FALSE(state.showIndeterminateSpin());
    // A later build on screen brings the spin in step.
    onScreen = true;
    // The first frame's work is used up, so a new build is needed to queue it again.
    state.rebuild();
    frame();
    EXPECT_TRUE(state.showIndeterminateSpin());
    EXPECT_TRUE(state.spinClock().isRunning());
}

}  // namespace
}  // namespace lumvale
