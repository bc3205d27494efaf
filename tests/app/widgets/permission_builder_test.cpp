// The lifecycle states derived from desktop Qt, and the permission view that follows them.
#include "app/widgets/app_lifecycle.h"
#include "app/widgets/permission_builder_state.h"
#include "app/widgets/permission_util.h"
#include "tests/app/widgets/fake_lifecycle_source.h"
#include "tests/app/widgets/fake_permission_source.h"
#include "tests/ox_uikit/kit_screen.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace lumvale {
namespace {

using State = AppLifecycleState::Value;

// One change of the window's two facts, shown and active, with the lifecycle states that must be
// reported for it, in order.
struct LifecycleCase {
    const char* name;
    bool shown, active;  // before
    bool nextShown, nextActive;
    // The states passed on the way and the one reached, without the starting state; empty when
    // nothing changes.
    std::vector<State> reported;
};

class AppLifecycleTest : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(AppLifecycleTest, PassesThroughEveryStateBetween) {
    FakeLifecycleSource source;
    // Set before the lifecycle exists, so the row's first pair is its starting state and not a
    // reported change.
    source.set(GetParam().shown, GetParam().active);
    AppLifecycle lifecycle(source);
    std::vector<State> reported;
    QObject::connect(&lifecycle, &AppLifecycle::stateChanged, [&](State state) { reported.push_back(state); });
    source.set(GetParam().nextShown, GetParam().nextActive);
    EXPECT_EQ(reported, GetParam().reported);
}

// States are stepped through one at a time along resumed, inactive, hidden, paused. Hiding a
// focused window therefore reports three states, and showing it again with focus reports three on
// the way back.
INSTANTIATE_TEST_SUITE_P(
    Changes, AppLifecycleTest,
    ::testing::Values(
        LifecycleCase{"focus_lost", true, true, true, false, {State::inactive}},
        LifecycleCase{"focus_back", true, false, true, true, {State::resumed}},
        LifecycleCase{"window_hidden", true, true, false, false, {State::inactive, State::hidden, State::paused}},
        LifecycleCase{"window_shown_with_focus", false, false, true, true, {State::hidden, State::inactive, State::resumed}},
        LifecycleCase{"window_shown_without_focus", false, false, true, false, {State::hidden, State::inactive}},
        LifecycleCase{"nothing_changed", true, true, true, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppLifecycleDetachTest, DetachedIsTheLastState) {
    FakeLifecycleSource source;
    AppLifecycle lifecycle(source);
    std::vector<State> reported;
    QObject::connect(&lifecycle, &AppLifecycle::stateChanged, [&](State state) { reported.push_back(state); });
    lifecycle.detach();
    // Hiding the window would normally report states; after detach() the list must still hold
    // `detached` alone.
    source.set(false, false);
    EXPECT_EQ(reported, std::vector<State>{State::detached});
}

using FakeCameraPermission = FakePermissionSource;

struct EnableCase {
    const char* name;
    PermissionStatus status;
    // The answer `enable` must give for this status.
    bool granted;
};

class PermissionUtilTest : public ::testing::TestWithParam<EnableCase> {};

TEST_P(PermissionUtilTest, GrantsOnlyGrantedOrLimited) {
    FakeCameraPermission camera;
    GrantedPermission photos;
    PermissionUtil permissions(camera, photos);
    // The flag is expected to reach the permission source unchanged and to have no influence on
    // how a status is judged, so both values run against the same status.
    for (const bool request : {false, true}) {
        const base::Future<bool> enabled = permissions.enable(request);
        // The question has to reach the fake before it can be answered. The count is 1 on the
        // first pass and 2 on the second, because `camera` is shared by both.
        test::runUntil([&] { return camera.asked.size() == (request ? 2u : 1u); });
        camera.answer(GetParam().status);
        ASSERT_TRUE(test::runUntilComplete(enabled));
        EXPECT_EQ(enabled.result(), GetParam().granted);
    }
    EXPECT_EQ(camera.asked, (std::vector<bool>{false, true}));
}

INSTANTIATE_TEST_SUITE_P(Statuses, PermissionUtilTest,
                         ::testing::Values(EnableCase{"granted", PermissionStatus::granted, true},
                                           EnableCase{"limited", PermissionStatus::limited, true},
                                           EnableCase{"denied", PermissionStatus::denied, false},
                                           EnableCase{"restricted", PermissionStatus::restricted, false},
                                           EnableCase{"permanently_denied", PermissionStatus::permanentlyDenied, false},
                                           EnableCase{"undetermined", PermissionStatus::undetermined, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The view is driven from both ends: the test answers the camera's questions and moves the
// window's state, then reads the text that the builder's component shows.
class PermissionBuilderTest : public KitScreenTest {
protected:
    void SetUp() override {
        // Both singletons must be in place before the load, because the builder asks its first
        // question while it is being created.
        provideQmlSingleton(bench.engine(), permissions);
        provideQmlSingleton(bench.engine(), lifecycle);
        // `answer` has three states: undefined until the first reply, then true or false. The text
        // tells them apart, so "waiting" is never mistaken for a refusal.
        root = load(R"(
            import Lumvale
            Item {
                width: 320; height: 120
                PermissionBuilder {
                    request: true
                    builder: Component {
                        Text {
                            objectName: "shown"
                            property var answer
                            text: answer === undefined ? "waiting" : (answer ? "granted" : "refused")
                        }
                    }
                }
            }
        )");
        ASSERT_TRUE(root);
    }
    QString shown() const { return bench.item(QStringLiteral("shown"))->property("text").toString(); }
    // An answer arrives through the event loop, so the text is waited for. On a timeout the
    // failure names the text that is really there.
    bool shows(const char* text) {
        const bool ok = test::runUntil([&] { return shown() == QLatin1String(text); });
        if (!ok) ADD_FAILURE() << "shows " << shown().toStdString();
        return ok;
    }

    QQuickItem* root = nullptr;
    FakeCameraPermission camera;
    GrantedPermission photos;
    // Declared after the sources it is built from, so that they outlive it; the same goes for
    // `lifecycle` and `source`.
    PermissionUtil permissions{camera, photos};
    FakeLifecycleSource source;
    AppLifecycle lifecycle{source};
};

TEST_F(PermissionBuilderTest, ShowsNoAnswerThenTheAnswerAndAsksAgainAfterAPause) {
    EXPECT_EQ(shown(), QStringLiteral("waiting"));
    // The builder's `request: true` arrives as the flag of the one question asked so far.
    ASSERT_EQ(camera.asked, std::vector<bool>{true});
    camera.answer(PermissionStatus::denied);
    ASSERT_TRUE(shows("refused"));
    bench.grab(QStringLiteral("refused"));

    // Only inactive, then back: no new question.
    source.set(true, false);
    source.set(true, true);
    EXPECT_EQ(camera.asked.size(), 1u);

    // Hiding the window leads down to paused, and that is what makes the next resume ask again.
    source.set(false, false);
    source.set(true, true);
    // Asserted because the answer below needs a second question to be waiting.
    ASSERT_EQ(camera.asked.size(), 2u);
    camera.answer(PermissionStatus::granted);
    ASSERT_TRUE(shows("granted"));

    // A resume alone after that does not ask again.
    source.set(true, false);
    source.set(true, true);
    EXPECT_EQ(camera.asked.size(), 2u);
}

}  // namespace
}  // namespace lumvale
