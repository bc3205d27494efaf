// Binding a device by code against the control plane over TLS, with the application's
// security store holding the lock and the fake clock as the process clock: how each
// answer is read, the lock the control plane imposes after wrong codes (restored by
// new objects over the same stores), the forced sign-out, and the ways out.
#include "app/pages/device/binding_code/binding_code_logic.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/servers/network/service_fixture.h"

#include <gtest/gtest.h>

namespace binding_code_test {

using namespace lumvale;
using base::Json;
using namespace std::chrono_literals;
using control_plane_test::kUserToken;

constexpr const char* kBindPath = "/inc/m-lumvale/device/v1/bind-code/bind";

class BindingCodeLogicTest : public service_test::ServiceFixture {
protected:
    // The members below are built before this body runs, so the first logic has had its onInit()
    // before the user is signed in.
    BindingCodeLogicTest() {
        standin.plane().addAccount({.id = "u-7", .username = "ann"});
        standin.plane().acceptUserToken(kUserToken, "ann");
        standin.plane().addBindCode("ABCDEFGH", {.mac = "AABBCCDDEEFF", .name = "Gateway"});
        signInUser();
        navigator.route = "/bindingCodePage";
    }
    // This body runs before the members are destroyed: the logic goes first, as it uses the clock,
    // then what is still queued runs, and last the process clock is put back so that it does not
    // point at a dead `clock`.
    ~BindingCodeLogicTest() override {
        logic.reset();
        clock.flush();
        base::setClock(previousClock);
    }

    // Builds a logic over the fixture's stores and runs its onInit(). A second call acts as a
    // newly opened page: the lock's end is read from the store, so it carries over from one object
    // to the next.
    std::unique_ptr<BindingCodeLogic> newLogic(QString fromPage = QStringLiteral("deviceList")) {
        SecurityStateStore& security = storage->security();
        auto made = std::make_unique<BindingCodeLogic>(
            BindingCodeServices{
                .clock = clock,
                .texts = texts,
                .bind = [this](Json body) { return app.device.bindDeviceByCode(std::move(body)); },
                .showSuccess = [this](const std::string& text) { toasts.showSuccess(text); },
                .showFailure = [this](const std::string& text) { toasts.showFailure(text); },
                .closePage = [this](const QString& result) { ways.push_back("close " + result.toStdString()); },
                .refreshDeviceCount = [this] {
                    ways.push_back("drawer");
                    return base::completed();
                },
                .navigateToDeviceList = [this] { ways.push_back("replace /deviceListPage"); },
                .readLockUntil = [&security] { return security.bindingCodeLockUntil(); },
                .saveLockUntil = [&security](std::optional<std::int64_t> until) {
                    return security.saveBindingCodeLockUntil(until);
                },
                .forceLogout = [this]() -> base::Future<void> {
                    // Both locals live in the coroutine's frame, so the interceptor stays alive
                    // until the sign-out is done.
                    const auto interceptor = std::make_shared<TolvarInterceptor>(app.controlPlane, nullptr);
                    const base::Future<void> signedOut = interceptor->forceLogoutForInvalidUserToken();
                    co_await signedOut;
                },
            },
            std::move(fromPage));
        made->onInit();
        return made;
    }
    // ASSERT_TRUE returns from this helper only; the calling test goes on after a failed wait.
    void submit(const QString& code) { ASSERT_TRUE(test::runUntilComplete(logic->submitBindingCode(code))); }
    // Gives the fake clock's time in the unit and origin of the stored lock end, so the two can be
    // compared directly.
    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    }

    base::FakeClock clock;
    // Must follow `clock`, whose address it takes, and come before `logic`, which newLogic()
    // builds from the members above it.
    base::Clock* previousClock = base::setClock(&clock);
    std::vector<std::string> ways;
    std::unique_ptr<BindingCodeLogic> logic = newLogic();
};

// One answer of the control plane and what the page does with it.
struct ReplyCase {
    const char* name;
    ScriptedReply reply;
    const char* outcome;  // "bound", "refused", "locked", "signedOut"
};

// GoogleTest calls this to print the parameter; the row's name stands in for its fields.
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class BindingCodeReply : public BindingCodeLogicTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(BindingCodeReply, IsReadAsTheControlPlaneMeantIt) {
    const ReplyCase& c = GetParam();
    // The code sent below is one the control plane knows, so a refusal comes from the scripted
    // answer alone.
    standin.script(kBindPath, c.reply);
    submit(QStringLiteral("abcdefgh"));
    const std::string outcome = c.outcome;
    EXPECT_FALSE(logic->isSubmitting());
    if (outcome == "bound") {
        EXPECT_EQ(toasts.events, std::vector<std::string>{"success:binding_code_submitted"});
        // The device count is refreshed before the page closes, and the comparison holds that
        // order.
        EXPECT_EQ(ways, (std::vector<std::string>{"drawer", "close refreshDeviceList"}));
        EXPECT_EQ(logic->inputStatus(), BindingCodeInputStatus::normal);
        return;
    }
    EXPECT_TRUE(ways.empty());
    if (outcome == "refused") {
        EXPECT_EQ(logic->inputStatus(), BindingCodeInputStatus::failed);
        EXPECT_TRUE(toasts.events.empty());
    } else if (outcome == "locked") {
        EXPECT_EQ(logic->lockSecondsRemaining(), 30);
        EXPECT_TRUE(logic->isInputLocked());
        EXPECT_EQ(logic->selectedIndex(), BindingCodeLogic::noCell);
        // What is stored is the absolute end, not the 30 s; the fake clock has not moved since, so
        // the two are equal to the millisecond.
        EXPECT_EQ(storage->security().bindingCodeLockUntil(), nowMs() + 30'000);
        EXPECT_TRUE(toasts.events.empty());
    } else {
        // The move to the login page can come after the submission has completed, so it is waited
        // for.
        ASSERT_TRUE(test::runUntil([&] { return !navigator.events.empty(); }));
        EXPECT_EQ(navigator.events.back(), "replace /loginPage {\"loginOrigin\":\"forced_user_token_expired\"}");
    }
}

// Among answers that succeed, a plain false or a verifyResult of "0" refuses; an object without
// that field, a text and a number count as bound. A failed answer with a lockTime locks for that
// many seconds. Code -1002 leads to the forced sign-out.
INSTANTIATE_TEST_SUITE_P(
    Answers, BindingCodeReply,
    testing::Values(ReplyCase{"infoTrue", ScriptedReply{.info = true}, "bound"},
                    ReplyCase{"infoFalse", ScriptedReply{.info = false}, "refused"},
                    ReplyCase{"verifyResultTextZero", ScriptedReply{.info = Json{{"verifyResult", "0"}}}, "refused"},
                    ReplyCase{"objectWithoutVerifyResult", ScriptedReply{.info = Json{{"lockTime", nullptr}}}, "bound"},
                    ReplyCase{"infoText", ScriptedReply{.info = "done"}, "bound"},
                    ReplyCase{"infoNumber", ScriptedReply{.info = 7}, "bound"},
                    ReplyCase{"failedWithLockTime",
                              ScriptedReply{.code = 40000009, .msg = "Locked", .info = Json{{"lockTime", 30}}}, "locked"},
                    ReplyCase{"userTokenRefused", ScriptedReply{.code = -1002, .msg = "Token invalid"}, "signedOut"}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(BindingCodeLogicTest, TheCodeIsSentAsItsEightCapitalLettersAndACodeWithADigitIsNotSent) {
    submit(QStringLiteral("abcd1fgh"));
    // The code with a digit is stopped before the network, whereas the space in the next one is
    // dropped and its letters are raised to capitals.
    EXPECT_EQ(requestCount(kBindPath), 0);
    submit(QStringLiteral("abcd efgh"));
    ASSERT_EQ(requestCount(kBindPath), 1);
    EXPECT_EQ(bodyOf(standin.requestsTo(kBindPath).back()), (Json{{"bindCode", "ABCDEFGH"}}));
    EXPECT_EQ(ways, (std::vector<std::string>{"drawer", "close refreshDeviceList"}));
}

TEST_F(BindingCodeLogicTest, AnotherRefusalShowsTheMessageAndNoAnswerTheNetworkTip) {
    // These failed answers carry no lockTime, so they end in a toast: the message trimmed, or the
    // network tip when trimming leaves nothing of it. The input is not marked as wrong.
    standin.script(kBindPath, ScriptedReply{.code = 40000009, .msg = "  Code used  "});
    submit(QStringLiteral("ABCDEFGH"));
    standin.script(kBindPath, ScriptedReply{.code = 40000009, .msg = " "});
    submit(QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(toasts.events,
              (std::vector<std::string>{"failure:Code used", "failure:Please check your network"}));
    EXPECT_EQ(logic->inputStatus(), BindingCodeInputStatus::normal);
}

TEST_F(BindingCodeLogicTest, TheFifthWrongCodeLocksForTheStoredTimeAcrossRestartsUntilItsEnd) {
    for (int i = 0; i < 4; ++i) submit(QStringLiteral("WRONGXYZ"));
    EXPECT_EQ(logic->inputStatus(), BindingCodeInputStatus::failed);
    EXPECT_EQ(logic->lockSecondsRemaining(), 0);
    submit(QStringLiteral("WRONGXYZ"));
    EXPECT_EQ(logic->lockSecondsRemaining(), 245);
    // 245 s are 4 minutes and 5 seconds; the seconds are padded to two digits.
    EXPECT_EQ(logic->formattedTime(), QStringLiteral("4:05"));
    // Locked: a further code goes nowhere.
    submit(QStringLiteral("ABCDEFGH"));
    // Five wrong codes were sent; the sixth submission added no request.
    EXPECT_EQ(requestCount(kBindPath), 5);

    // The page is left; 100 s later a new page (and a restarted application, over the
    // same stores) shows what is left of the stored end.
    logic.reset();
    clock.advance(100s);
    // Loading the store again takes the place of the restart.
    ASSERT_TRUE(test::runUntilComplete(storage->security().load()));
    logic = newLogic();
    // 245 s less the 100 s that passed are 145 s, shown as 2:25.
    EXPECT_EQ(logic->formattedTime(), QStringLiteral("2:25"));
    EXPECT_EQ(logic->selectedIndex(), BindingCodeLogic::noCell);

    // Returning to the foreground recomputes from the stored end, not from a count.
    clock.advance(40s);
    logic->didChangeAppLifecycleState(AppLifecycleState::resumed);
    // 145 s less 40 s are 105 s, shown as 1:45.
    EXPECT_EQ(logic->formattedTime(), QStringLiteral("1:45"));

    clock.advance(105s);
    EXPECT_EQ(logic->lockSecondsRemaining(), 0);
    EXPECT_FALSE(logic->isInputLocked());
    EXPECT_EQ(logic->selectedIndex(), 0);
    // The stored end may be cleared after the lock has lifted on the page, so it is waited for.
    ASSERT_TRUE(test::runUntil([&] { return !storage->security().bindingCodeLockUntil().has_value(); }));

    // An end that passed while the page was closed is cleared when it opens.
    ASSERT_TRUE(test::runUntilComplete(storage->security().saveBindingCodeLockUntil(nowMs() - 1)));
    logic = newLogic();
    EXPECT_FALSE(logic->isInputLocked());
    ASSERT_TRUE(test::runUntil([&] { return !storage->security().bindingCodeLockUntil().has_value(); }));
}

// Where a successful binding leads, by the opener's "fromPage".
struct WayOutCase {
    const char* name;
    const char* fromPage;
    const char* way;
};

class BindingCodeWayOut : public BindingCodeLogicTest, public testing::WithParamInterface<WayOutCase> {};

TEST_P(BindingCodeWayOut, FollowsTheOpener) {
    // Replaces the logic that the fixture made with "deviceList".
    logic = newLogic(QString::fromLatin1(GetParam().fromPage));
    submit(QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(ways, (std::vector<std::string>{"drawer", GetParam().way}));
}

// With a named opener the page closes with a result that differs by opener; with an empty one it
// is replaced by the device list instead.
INSTANTIATE_TEST_SUITE_P(Openers, BindingCodeWayOut,
                         testing::Values(WayOutCase{"deviceList", "deviceList", "close refreshDeviceList"},
                                         WayOutCase{"deviceGuide", "deviceGuide", "close navigateToDeviceList"},
                                         WayOutCase{"drawer", "", "replace /deviceListPage"}),
                         [](const testing::TestParamInfo<WayOutCase>& info) { return std::string(info.param.name); });

}  // namespace binding_code_test
