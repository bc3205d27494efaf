/*
 * Drives the access codes of a device page through creating, naming, expiring, deleting, clearing
 * and copying, against a control plane whose replies can be scripted by path. A test that needs
 * existing content calls loaded() first, which leaves the pending code PENDINGA and one expired
 * notice, then starts a flow and runs the event loop until its future completes. Results are read
 * from the page's lists, the requests sent, the stored snapshot and the toasts. The last suite
 * closes the page in the middle of each flow.
 */
#include "base/async/combinators.h"
#include "standins/control_plane/device_record_answers.h"
#include "tests/app/pages/device/device_detail/device_detail_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace lumvale;

namespace {

using namespace device_detail_test;

class DeviceAccessCodesTest : public DeviceDetailFixture {
protected:
    // Creates a code with `name` and tells whether one was added.
    bool generate(const std::string& name = "Laptop") {
        // The callback stands for the limit dialog: it counts the call and completes at once, so
        // that the flow does not wait for a user.
        const base::Future<bool> made = logic->generateAccessCode(name, [this] {
            ++limitDialogs;
            return base::completed();
        });
        // result() can be read only once the future has completed, so the loop runs first.
        EXPECT_TRUE(test::runUntilComplete(made));
        return made.result();
    }
    // The 30 minutes are the validity the code was made with; `secondsLeft` sets its real expiry
    // and may differ from that.
    DeviceAccessCodeModel pendingCode(std::string code, std::int64_t secondsLeft) const {
        return {std::move(code), "Kid", nowMs() + secondsLeft * 1000, std::nullopt, 30, false, false};
    }
    // The codes in the order the page shows them, for comparing a whole list at once.
    std::vector<std::string> pendingCodes() const {
        std::vector<std::string> codes;
        for (const DeviceAccessCodeModel& code : logic->pendingAccessCodes()) codes.push_back(code.code);
        return codes;
    }

    int limitDialogs = 0;
};

// Creation takes two requests: the first makes the code for the device, the second stores its name
// under that code. The test then reloads, and finally lets the code run out, to see that page and
// control plane agree at each stage.
TEST_F(DeviceAccessCodesTest, ACreatedCodeIsShownNamedAndCachedAndJoinsTheNetwork) {
    loaded();
    const std::int64_t versionBefore = logic->_accessCodeMutationVersion;
    // The surrounding spaces and the non-ASCII character are removed, so the code is named Laptop.
    ASSERT_TRUE(generate("  Laptop \u4e66 "));
    // The name is not part of this request; it follows in the alias request checked below.
    EXPECT_EQ(bodyOf(standin.requestsTo(kGeneratePath).at(0)), (Json{{"primaryDeviceMac", kMac}}));
    ASSERT_EQ(logic->pendingAccessCodes().size(), 2u);
    // New codes join at the end, behind PENDINGA. This is a copy, because the reloads below
    // replace the list.
    const DeviceAccessCodeModel made = logic->pendingAccessCodes()[1];
    EXPECT_EQ(made.code.size(), 8u);
    EXPECT_TRUE(std::all_of(made.code.begin(), made.code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    EXPECT_EQ(made.clientName, "Laptop");
    EXPECT_TRUE(made.wasRenamed);
    EXPECT_TRUE(made.hasServerName);
    EXPECT_EQ(made.defaultExpirationMinutes, 30);
    // The fake clock has not moved, so the full 30 minutes are left: 30 * 60 = 1800 seconds.
    EXPECT_EQ(made.remainingSeconds(clock.now()), 1800);
    EXPECT_EQ(bodyOf(standin.requestsTo(kAliasPath).at(0)),
              (Json{{"mac", kMac}, {"accessCode", made.code}, {"clientAlias", "Laptop"}}));
    // One creation together with its name save moves the version by exactly two.
    EXPECT_EQ(logic->_accessCodeMutationVersion, versionBefore + 2);
    EXPECT_FALSE(logic->isGeneratingAccessCode());
    EXPECT_EQ(logic->generatedAccessCodes.count(made.code), 1u);
    EXPECT_EQ((*stored())["pendingAccessCodes"][1]["clientName"], "Laptop");
    EXPECT_TRUE(toasts.events.empty());

    // The code leads to the device's network, and a reload keeps its name and validity.
    holdGuestToken();
    const auto visit = test::await(app.sdwan.visitBCode(made.code));
    ASSERT_TRUE(visit.successed()) << visit.msg;
    EXPECT_EQ(visit.data->networkId, std::string(kMac) + "-net");
    ASSERT_TRUE(test::runUntilComplete(logic->refreshPageData()));
    EXPECT_EQ(logic->pendingAccessCodes()[1].clientName, "Laptop");
    EXPECT_EQ(logic->pendingAccessCodes()[1].defaultExpirationMinutes, 30);

    // Past its validity the control plane lists it as expired.
    clock.advance(std::chrono::minutes(30));
    ASSERT_TRUE(test::runUntilComplete(logic->refreshPageData()));
    EXPECT_EQ(pendingCodes(), (std::vector<std::string>{"PENDINGA"}));
    EXPECT_EQ(logic->expiredAccessCodeNotices().back().code, made.code);
    // The visit is still answered with data, but the verification in it says no. value_or(true)
    // makes a missing verdict fail the test too.
    const auto afterExpiry = test::await(app.sdwan.visitBCode(made.code));
    ASSERT_TRUE(afterExpiry.data);
    EXPECT_FALSE(afterExpiry.data->verifyResult.value_or(true));
}

// The page counts the codes with time left by itself. At five it shows the dialog and sends
// nothing.
TEST_F(DeviceAccessCodesTest, FiveCodesWithTimeLeftReachTheLimitWithoutARequest) {
    loaded();
    logic->setPendingAccessCodes({pendingCode("AAAAAAAA", 60), pendingCode("BBBBBBBB", 60), pendingCode("CCCCCCCC", 60),
                                  pendingCode("DDDDDDDD", 60), pendingCode("EEEEEEEE", 1)});
    EXPECT_TRUE(logic->hasReachedAccessCodeLimit());
    EXPECT_FALSE(generate());
    EXPECT_EQ(limitDialogs, 1);
    EXPECT_EQ(requestCount(kGeneratePath), 0);

    // Only four now have time left, so creating works again. The expired code stays in the list
    // until it is removed, hence six entries: five old and one new.
    clock.advance(1s);  // one runs out but is still shown
    EXPECT_FALSE(logic->hasReachedAccessCodeLimit());
    EXPECT_TRUE(generate());
    EXPECT_EQ(logic->pendingAccessCodes().size(), 6u);
    EXPECT_EQ(limitDialogs, 1);
}

TEST_F(DeviceAccessCodesTest, TheControlPlanesLimitAnswerShowsTheLimitDialog) {
    loaded();
    // With PENDINGA from the load, these four bring the control plane to its limit of five.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(generate());
    // The page shows none of them, so only the control plane knows.
    logic->setPendingAccessCodes({});
    // The page's own check passes on the emptied list, so this request goes out and the refusal
    // comes back in the reply.
    EXPECT_FALSE(generate());
    EXPECT_EQ(limitDialogs, 1);
    EXPECT_TRUE(logic->pendingAccessCodes().empty());
    // Four that succeeded and one that was refused.
    EXPECT_EQ(requestCount(kGeneratePath), 5);
    EXPECT_FALSE(logic->isGeneratingAccessCode());
}

struct GenerateCase {
    const char* name;
    ScriptedReply reply;
    // No value means that the reply must not add a code.
    std::optional<std::string> code;  // the code added, or none
    std::string toast;                // the last toast, when none was added
};

void PrintTo(const GenerateCase& c, std::ostream* out) { *out << c.name; }

class GenerateReplies : public DeviceDetailFixture, public testing::WithParamInterface<GenerateCase> {};

TEST_P(GenerateReplies, AddACodeOrSayWhyNot) {
    // Nothing is loaded here, so the list starts empty and one accepted code makes its size
    // exactly 1.
    standin.script(kGeneratePath, GetParam().reply);
    const base::Future<bool> made = logic->generateAccessCode("Pad", [] { return base::completed(); });
    ASSERT_TRUE(test::runUntilComplete(made));
    EXPECT_EQ(made.result(), GetParam().code.has_value());
    if (GetParam().code) {
        ASSERT_EQ(logic->pendingAccessCodes().size(), 1u);
        EXPECT_EQ(logic->pendingAccessCodes()[0].code, *GetParam().code);
    } else {
        EXPECT_TRUE(logic->pendingAccessCodes().empty());
        ASSERT_FALSE(toasts.events.empty());
        // Only the last toast is compared, since that is the one that explains the outcome.
        EXPECT_EQ(toasts.events.back(), GetParam().toast);
    }
    EXPECT_FALSE(logic->isGeneratingAccessCode());
}

// A usable reply needs both a code of letters and an expiry; lacking either, nothing is added. A
// refusal shows the control plane's message, trimmed, and an answer without any message falls back
// to the general text.
INSTANTIATE_TEST_SUITE_P(
    Cases, GenerateReplies,
    testing::Values(
        GenerateCase{"SeparatedLowerCase",
                     {.info = {{"dynamicCode", "abcd -efgh"}, {"expirationRemainder", 1800}}},
                     "ABCDEFGH",
                     ""},
        GenerateCase{"LettersAndDigits",
                     {.info = {{"dynamicCode", "ABCD1234"}, {"expirationRemainder", 1800}}},
                     std::nullopt,
                     "failure:device_accessCodeUnavailable"},
        GenerateCase{"NoExpiry", {.info = {{"dynamicCode", "ABCDEFGH"}}}, std::nullopt,
                     "failure:device_accessCodeUnavailable"},
        GenerateCase{"RefusedWithAMessage", {.code = 9, .msg = " Device offline "}, std::nullopt,
                     "failure:Device offline"},
        GenerateCase{"ServerErrorWithoutBody", {.httpStatus = 500, .rawBody = QByteArray()}, std::nullopt,
                     "failure:device_accessCodeUnavailable"}),
    [](const testing::TestParamInfo<GenerateCase>& i) { return std::string(i.param.name); });

// A load and a creation overlap: the list is asked for before the code exists and arrives after it
// was added. Taking that list as it stands would make the new code vanish from the page.
TEST_F(DeviceAccessCodesTest, ACodeGeneratedDuringALoadIsNotLostToItsList) {
    loaded();
    // The answer is put together here, before the creation, so it holds only the older code. The
    // delay keeps it back until the clock moves.
    standin.script(kCodesPath,
                   ScriptedReply{.info = device_answers::pendingCodes(hallDevice(), nowMs()), .delay = 1s});
    const base::Future<void> load = logic->refreshPageData();
    // loaded() sent the first request, so the second one shows that this load is really waiting
    // for its list.
    ASSERT_TRUE(waitForRequests(kCodesPath, 2));
    ASSERT_TRUE(generate());
    clock.advance(1s);
    ASSERT_TRUE(test::runUntilComplete(load));
    // PENDINGA from the late list and the code made in the meantime.
    EXPECT_EQ(logic->pendingAccessCodes().size(), 2u);
}

// The code itself exists once the first request succeeds, so generate() still returns true when
// the name cannot be stored. The name stays on the page, but the code is not marked as renamed.
TEST_F(DeviceAccessCodesTest, AFailedNameSaveKeepsTheCodeUnderItsFirstName) {
    standin.script(kAliasPath, ScriptedReply{.code = 4, .msg = "Alias store down"});
    ASSERT_TRUE(generate("Laptop"));
    ASSERT_EQ(logic->pendingAccessCodes().size(), 1u);
    EXPECT_EQ(logic->pendingAccessCodes()[0].clientName, "Laptop");
    EXPECT_FALSE(logic->pendingAccessCodes()[0].wasRenamed);
    EXPECT_EQ(toasts.events.back(), "failure:device_accessCodeNameSyncFailed");

    // A later rename through the page shows the control plane's own message.
    const std::string code = logic->pendingAccessCodes()[0].code;
    // The same refusal gives a different toast here: after a creation the general text is shown,
    // after a rename the control plane's message.
    EXPECT_FALSE(test::await(logic->_savePendingAccessCodeName(code, "Pad")));
    EXPECT_EQ(toasts.events.back(), "failure:Alias store down");
    standin.unscript(kAliasPath);
    EXPECT_TRUE(test::await(logic->_savePendingAccessCodeName(code, "Pad")));
    EXPECT_EQ(logic->pendingAccessCodes()[0].clientName, "Pad");
    EXPECT_EQ(toasts.events.back(), "success:success");
}

// The notices are already at five, so the new one has to push one out.
TEST_F(DeviceAccessCodesTest, ExpiringOnThePageKeepsTheNewestFiveNotices) {
    loaded();
    std::vector<DeviceAccessCodeExpiryNotice> notices;
    for (const char* code : {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE"}) notices.push_back({code, "", 0});
    logic->setExpiredAccessCodeNotices(notices);
    DeviceAccessCodeModel renamed = pendingCode("PENDINGB", 60).copyWith("Kid");
    logic->setPendingAccessCodes({logic->pendingAccessCodes()[0], renamed});

    ASSERT_TRUE(test::runUntilComplete(logic->expireAccessCode("PENDINGB")));
    EXPECT_EQ(pendingCodes(), (std::vector<std::string>{"PENDINGA"}));
    std::vector<DeviceAccessCodeExpiryNotice> expected{{"PENDINGB", "Kid", nowMs()}};
    // The newest goes in front and the last, EEEEEEEE, falls off: 1 + 4 = 5.
    expected.insert(expected.end(), notices.begin(), notices.begin() + 4);
    EXPECT_EQ(logic->expiredAccessCodeNotices(), expected);
    EXPECT_EQ((*stored())["expiredAccessCodeNotices"].size(), 5u);
    // Running out needs no delete request; the page moves the code to its notices by itself.
    EXPECT_EQ(requestCount(kDeletePath), 0);
}

TEST_F(DeviceAccessCodesTest, DeletingAPendingCode) {
    loaded();
    // A code the page does not show is turned down without asking the control plane.
    EXPECT_FALSE(test::await(logic->removePendingAccessCode("UNKNOWNX")));
    EXPECT_EQ(requestCount(kDeletePath), 0);
    EXPECT_TRUE(test::await(logic->removePendingAccessCode("PENDINGA")));
    EXPECT_EQ(bodyOf(standin.requestsTo(kDeletePath).at(0)), (Json{{"mac", kMac}, {"code", "PENDINGA"}}));
    EXPECT_TRUE(logic->pendingAccessCodes().empty());
    EXPECT_TRUE((*stored())["pendingAccessCodes"].empty());
}

TEST_F(DeviceAccessCodesTest, ARefusedClearSaysWhyAndKeepsTheNotices) {
    loaded();
    // Opens the list of notices first, so that the test can see a refusal leave it open and a
    // success close it.
    logic->toggleExpiredAccessCodes();
    // The reply sets no error code; the refusal lies in `info` being false.
    standin.script(kClearPath, ScriptedReply{.msg = "Try later", .info = false});
    const std::int64_t version = logic->_expiredNoticeMutationVersion;
    EXPECT_FALSE(test::await(logic->clearExpiredAccessCodes()));
    EXPECT_EQ(toasts.events.back(), "failure:Try later");
    EXPECT_EQ(logic->expiredAccessCodeNotices().size(), 1u);
    EXPECT_TRUE(logic->showExpiredAccessCodes());
    // The version moves by two even though the notices stay as they were.
    EXPECT_EQ(logic->_expiredNoticeMutationVersion, version + 2);
    EXPECT_FALSE(logic->isClearingExpiredAccessCodes());

    standin.unscript(kClearPath);
    EXPECT_TRUE(test::await(logic->clearExpiredAccessCodes()));
    // Index 1, because the refused attempt was the first request on this path.
    EXPECT_EQ(bodyOf(standin.requestsTo(kClearPath).at(1)), (Json{{"deviceMac", kMac}}));
    EXPECT_TRUE(logic->expiredAccessCodeNotices().empty());
    EXPECT_FALSE(logic->showExpiredAccessCodes());
    EXPECT_TRUE((*stored())["expiredAccessCodeNotices"].empty());
    // Nothing left to clear: no request.
    EXPECT_FALSE(test::await(logic->clearExpiredAccessCodes()));
    EXPECT_EQ(requestCount(kClearPath), 2);
}

// Works without a load: the code need not be among the pending ones to be copied.
TEST_F(DeviceAccessCodesTest, CopyPutsTheGroupedCodeOnTheClipboard) {
    ASSERT_TRUE(test::runUntilComplete(logic->copyAccessCode("ABCDEFGH")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ABCD-EFGH"));
    EXPECT_EQ(toasts.events.back(), "success:device_copySuccessful");
}

// A change that is still waiting when the page goes: for the control plane's reply
// to `heldPath`, for the page's first cache write, or (neither) at its first step.
struct LateReplyCase {
    const char* name;
    // Null when the flow is not held at a reply.
    const char* heldPath;
    bool holdsCacheWrite;
    // Starts the flow on the given page and returns its future, which must still be open when the
    // page is closed.
    std::function<base::Future<void>(DeviceDetailLogic&)> start;
};

void PrintTo(const LateReplyCase& c, std::ostream* out) { *out << c.name; }

class LateReplies : public DeviceDetailFixture, public testing::WithParamInterface<LateReplyCase> {};

// Each flow is brought to its waiting point, the page is destroyed there, and then the awaited
// answer is released. The flow must still complete, without touching the destroyed page and
// without a toast for a page the user has left.
TEST_P(LateReplies, ReachNothingOfAClosedPage) {
    loaded();
    const LateReplyCase& flowCase = GetParam();
    if (flowCase.heldPath) standin.script(flowCase.heldPath, ScriptedReply{.delay = 1s});
    base::Completer<void> write;
    int writes = 0;
    if (flowCase.holdsCacheWrite) {
        // Puts a write that stays open until the test completes it in place of the real one.
        // `write` and `writes` are captured by reference and outlive the page, which is reset
        // below.
        logic->_writeDeviceDetailCache = [&](std::optional<Json>) {
            ++writes;
            return write.future();
        };
    }
    // Only the share flow opens the sheet, which then refuses.
    sharePlugin.refuse = true;
    const base::Future<void> flow = flowCase.start(*logic);
    // Waits until the flow has really arrived at its waiting point. A case that holds neither
    // passes at once, so its page closes before the event loop has run any further step.
    ASSERT_TRUE(test::runUntil([&] {
        if (flowCase.heldPath) return requestCount(flowCase.heldPath) == 1;
        return !flowCase.holdsCacheWrite || writes == 1;
    }));
    // A flow that had finished by now would make the rest of the test prove nothing.
    ASSERT_FALSE(flow.isCompleted());
    const std::size_t toastsBefore = toasts.events.size();
    logic.reset();
    // Releases the delayed reply, now that there is no page to receive it.
    clock.advance(1s);
    if (flowCase.holdsCacheWrite) write.complete();
    ASSERT_TRUE(test::runUntilComplete(flow));
    EXPECT_EQ(toasts.events.size(), toastsBefore);
}

// Drops the bool result, so that all flows fit the one `start` type of the cases.
base::Future<void> generated(DeviceDetailLogic& page) {
    return base::withoutResult(page.generateAccessCode("Pad", [] { return base::completed(); }));
}

base::Future<void> renamed(DeviceDetailLogic& page) {
    return base::withoutResult(page._savePendingAccessCodeName("PENDINGA", "Pad"));
}

// The same flow appears more than once where it waits more than once: creating a code is stopped
// at the generate reply, at the first cache write and at the alias reply. Renaming and unbinding
// are each stopped at their reply and at their write.
INSTANTIATE_TEST_SUITE_P(
    Flows, LateReplies,
    testing::Values(
        LateReplyCase{"GenerateACode", kGeneratePath, false, generated},
        LateReplyCase{"SaveANewCode", nullptr, true, generated},
        LateReplyCase{"NameANewCode", kAliasPath, false, generated},
        LateReplyCase{"RenameACode", kAliasPath, false, renamed},
        LateReplyCase{"SaveARenamedCode", nullptr, true, renamed},
        LateReplyCase{"DeleteACode", kDeletePath, false,
                      [](DeviceDetailLogic& page) { return base::withoutResult(page.removePendingAccessCode("PENDINGA")); }},
        LateReplyCase{"ClearExpiredCodes", kClearPath, false,
                      [](DeviceDetailLogic& page) { return base::withoutResult(page.clearExpiredAccessCodes()); }},
        LateReplyCase{"ShareACode", nullptr, false,
                      [](DeviceDetailLogic& page) { return page.shareAccessCode("PENDINGA"); }},
        LateReplyCase{"RenameTheDevice", kRenamePath, false,
                      [](DeviceDetailLogic& page) { return page.editDeviceName("Den"); }},
        LateReplyCase{"UnbindTheDevice", kUnbindPath, false,
                      [](DeviceDetailLogic& page) { return page.unbindDevice(kMac); }},
        LateReplyCase{"ForgetAnUnboundDevice", nullptr, true,
                      [](DeviceDetailLogic& page) { return page.unbindDevice(kMac); }}),
    [](const testing::TestParamInfo<LateReplyCase>& i) { return std::string(i.param.name); });

}  // namespace
