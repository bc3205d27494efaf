// The user-name change against the control-plane stand-in, which allows one change a
// year: the rules table, the outline and rule colours offscreen (grabs kept), a saved
// name that the drawer then shows, the used-up allowance, blank and local refusals.
#include "app/pages/personal/side_slide/side_slide_logic.h"
#include "tests/app/pages/personal/accounts/account_pages_fixture.h"

namespace lumvale {
namespace {

using namespace account_test;

// Holds one expected result per rule, because a name can break one rule and keep the others;
// "_abcde" fails only the start rule.
struct NameCase {
    const char* name;
    const char* input;
    bool length;
    bool start;
    bool charset;
};

class EditNameValidatorTest : public ::testing::TestWithParam<NameCase> {};

// Checks the rules one by one and then that isValid is exactly their conjunction, so a rule left
// out of the sum would show.
TEST_P(EditNameValidatorTest, EachRuleJudgesTheTrimmedName) {
    const NameCase& c = GetParam();
    const QString input = QString::fromUtf8(c.input);
    EXPECT_EQ(EditNameValidator::hasValidLength(input), c.length);
    EXPECT_EQ(EditNameValidator::hasValidStart(input), c.start);
    EXPECT_EQ(EditNameValidator::hasValidCharset(input), c.charset);
    EXPECT_EQ(EditNameValidator::isValid(input), c.length && c.start && c.charset);
}

// Five and fifteen characters pass, two and sixteen fail. "  ann.b-c_d  " trims to nine characters
// and passes, while a name of blanks trims to nothing and breaks all three rules.
INSTANTIATE_TEST_SUITE_P(Names, EditNameValidatorTest,
                         ::testing::Values(NameCase{"two", "ab", false, true, true},
                                           NameCase{"five", "abcde", true, true, true},
                                           NameCase{"fifteen", "abcdefghijklmno", true, true, true},
                                           NameCase{"sixteen", "abcdefghijklmnop", false, true, true},
                                           NameCase{"leading_underscore", "_abcde", true, false, true},
                                           NameCase{"space_inside", "ann bell", true, true, false},
                                           NameCase{"padded_with_blanks", "  ann.b-c_d  ", true, true, true},
                                           NameCase{"empty", "   ", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Opens the name page over the account page and keeps the future of its route, so a test can wait
// for the page to close and look at what it returned.
class EditNamePageTest : public AccountPagesTest {
protected:
    EditNameLogic* openPage() {
        closed = open(QStringLiteral("/editNamePage"), {}, {QStringLiteral("/accountsPage")});
        show(QSize(800, 620));
        EditNameLogic* logic = nullptr;
        EXPECT_TRUE(test::runUntil([&] { return (logic = controller<EditNameLogic>()) != nullptr; }));
        settle(QStringLiteral("editNamePage"));
        // The account page beneath fetches the user when it opens. Waiting for that here keeps its
        // answer from arriving in the middle of a rename.
        if (AccountsLogic* accounts = controller<AccountsLogic>()) waitForOpeningRefresh(*accounts);
        return logic;
    }
    QColor colourOf(const QString& name) const { return item(name)->property("color").value<QColor>(); }

    // Completes with the page's result when the page closes; it is set by openPage, so do not wait
    // on it before that call.
    base::Future<QVariant> closed;
};

TEST_F(EditNamePageTest, TheOutlineAndTheRulesTakeTheErrorColourOnlyForNonEmptyFailingInput) {
    signInAs("ann");
    EditNameLogic* logic = openPage();
    ASSERT_TRUE(logic);
    EXPECT_EQ(item(QStringLiteral("editNameInput"))->property("text").toString(), QStringLiteral("ann"));
    EXPECT_TRUE(bench.hasText(QStringLiteral("editNameInfoText"),
                              {.text = QStringLiteral("You can change your username once every 12 months.")}));
    const QColor error = BaseColor::error();
    const QColor dimmed = BaseColor::greyText();
    // The first four flags mean that the error colour is expected on that part, not that the rule
    // is met.
    struct Step {
        const char* typed;
        bool length, start, charset, outlineError, canSubmit;
    };
    // The empty text shows no error and still cannot be submitted, so a missing error colour does
    // not mean a valid name. "ab" breaks the length rule alone, and "  annie  " passes because the
    // blanks are trimmed.
    for (const Step& step : {Step{"", false, false, false, false, false}, Step{"ab", true, false, false, true, false},
                             Step{"_abcde", false, true, false, true, false}, Step{"ann bell", false, false, true, true, false},
                             Step{"  annie  ", false, false, false, false, true}}) {
        logic->onUsernameChanged(QString::fromUtf8(step.typed));
        SCOPED_TRACE(step.typed);
        EXPECT_EQ(colourOf(QStringLiteral("editNameRuleLength")), step.length ? error : dimmed);
        EXPECT_EQ(colourOf(QStringLiteral("editNameRuleStart")), step.start ? error : dimmed);
        EXPECT_EQ(colourOf(QStringLiteral("editNameRuleCharset")), step.charset ? error : dimmed);
        // Compares two truths and not two colours, because the outline without an error may have
        // different colours, depending on focus for instance.
        EXPECT_EQ(borderOf(QStringLiteral("editNameBox")) == error, step.outlineError);
        EXPECT_EQ(logic->canSubmit(), step.canSubmit);
        EXPECT_EQ(item(QStringLiteral("edit_name_confirm_button"))->isEnabled(), step.canSubmit);
    }
    // The loop ended with a valid name, so a failing one is set again for the picture.
    logic->onUsernameChanged(QStringLiteral("ab"));
    bench.grab(QStringLiteral("too_short"));
}

// The outline draws the filled field as focused when the page opens, so the field has
// the keyboard: a key typed at once lands in it.
TEST_F(EditNamePageTest, TheFilledFieldTakesAKeyTypedAtOnce) {
    signInAs("ann");
    ASSERT_TRUE(openPage());
    EXPECT_TRUE(item(QStringLiteral("editNameInput"))->hasActiveFocus());
    typeText(QStringLiteral("x"));
    // The key is added after the existing name, so the cursor stands at the end when the page
    // opens.
    EXPECT_EQ(item(QStringLiteral("editNameInput"))->property("text").toString(), QStringLiteral("annx"));
}

TEST_F(EditNamePageTest, ASavedNameReplacesBothNamesAndTheDrawerShowsIt) {
    signInAs("ann");
    EditNameLogic* logic = openPage();
    ASSERT_TRUE(logic);
    // Built before the name is changed, so the new name below proves that the drawer follows the
    // user and does not merely read it at the start.
    SideSlideLogic drawerPage(drawer, pages);
    logic->onUsernameChanged(QStringLiteral("  annie_b  "));
    tap(QStringLiteral("edit_name_confirm_button"));
    // Waits for the route's result, which also means that the page has closed before the stack is
    // checked.
    ASSERT_TRUE(test::runUntilComplete(closed));
    EXPECT_EQ(closed.result().metaType(), QMetaType::fromType<EditNameResult>());
    EXPECT_EQ(routes(), (Stack{"/homePage", "/accountsPage"}));
    // The name is sent without the blanks typed around it, together with the user's id and nothing
    // else.
    EXPECT_EQ(bodyOf(standin.requestsTo(kRenamePath).back()), (base::Json{{"username", "annie_b"}, {"id", "u-1"}}));
    ASSERT_TRUE(users.user());
    EXPECT_EQ(users.user()->username, "annie_b");
    // The display name of the user is replaced along with the user name, so neither keeps the old
    // value.
    EXPECT_EQ(users.user()->nickname, "annie_b");
    EXPECT_EQ(drawerPage.displayName(), QStringLiteral("annie_b"));
    EXPECT_EQ(toastText(), "success");
    EXPECT_EQ(controller<AccountsLogic>()->userNameText(), QStringLiteral("annie_b"));
}

TEST_F(EditNamePageTest, AUsedUpAllowanceHidesTheFormWithoutAToast) {
    signInAs("ann");
    // The year's change, made elsewhere a month ago.
    test::await(app.cloud.modifyUserInfo({{"username", "ann.b"}, {"id", "u-1"}}));
    (*clock).advance(std::chrono::hours(24 * 30));
    // By now 30 days have passed on the fake clock, far less than the 12 months between changes,
    // so the allowance is still used up when the page opens.
    EditNameLogic* logic = openPage();
    ASSERT_TRUE(logic);
    logic->onUsernameChanged(QStringLiteral("annie"));
    ASSERT_TRUE(test::runUntilComplete(logic->submit()));
    // One request is the change made above, the other is this submit. The limit is thus learned
    // from the control plane's reply and not decided locally.
    EXPECT_EQ(standin.requestsTo(kRenamePath).size(), 2u);
    EXPECT_TRUE(logic->isChangeLimited());
    EXPECT_FALSE(item(QStringLiteral("editNameForm"))->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("editNameInfoText"),
                              {.text = QStringLiteral("You can change your username once every 12 months. You have already "
                                                      "used your quota and cannot change it right now.")}));
    // The text on the page already explains the limit, so this refusal is the one that brings no
    // toast.
    EXPECT_EQ(toastText(), "");
    EXPECT_FALSE(logic->canSubmit());
    // The page stays open to show that text, where a saved name would have closed it.
    EXPECT_EQ(navigator_.currentName(), QStringLiteral("/editNamePage"));
    bench.grab(QStringLiteral("limited"));
}

TEST_F(EditNamePageTest, ABlankRefusalAsksToCheckTheNetworkAndAMissingIdSendsNothing) {
    signInAs("ann");
    EditNameLogic* logic = openPage();
    ASSERT_TRUE(logic);
    // A message of blanks would make an empty toast, so the logic puts its general network text in
    // its place.
    standin.script(kRenamePath, ScriptedReply{.code = 40400, .msg = "   "});
    logic->onUsernameChanged(QStringLiteral("annie"));
    ASSERT_TRUE(test::runUntilComplete(logic->submit()));
    EXPECT_EQ(toastText(), "Please check your network and try again");
    EXPECT_FALSE(logic->isSubmitting());
    // The form stays for an ordinary refusal; only the used-up allowance hides it.
    EXPECT_TRUE(logic->showEditForm());

    // Changes a copy and hands it to the controller, so the id is blank while the rest of the user
    // stays as it was. Blanks count as no id.
    User blankId = *users.user();
    blankId.id = "  ";
    users.updateUserInfo(blankId);
    const int toasts = toast.notificationId();
    const std::size_t sent = standin.requestsTo(kRenamePath).size();
    ASSERT_TRUE(test::runUntilComplete(logic->submit()));
    EXPECT_EQ(standin.requestsTo(kRenamePath).size(), sent);
    // The text is the same as that of the toast before, so only the id, one higher, proves that a
    // new one was shown.
    EXPECT_EQ(toast.notificationId(), toasts + 1);
    EXPECT_EQ(toastText(), "Please check your network and try again");
}

}  // namespace
}  // namespace lumvale
