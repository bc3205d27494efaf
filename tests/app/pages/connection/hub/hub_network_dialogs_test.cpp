// The rename dialog's name rule and edit filters (user-perceived characters, no Chinese,
// trimmed, the error state) and what both dialogs close their routes with.
#include "app/pages/connection/hub/widgets/hub_network_dialogs.h"
#include "app/utils/grapheme_length_limiting_formatter.h"
#include "app/widgets/theme/ox_input_dialog.h"
#include "tests/support/run_loop.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one emoji, two UTF-16 units
// A family: four people joined by zero-width joiners, one user-perceived character.
const QString kFamily = QString::fromUtf8(
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");

class HubRenameDialogTest : public testing::Test {
protected:
    // The dialog on its route over a bottom page; the route's result is what it closes with.
    HubRenameNetworkDialogState& open(const QString& initialName) {
        navigator.push(NewRoute{.name = QStringLiteral("/hub")});
        auto state = std::make_unique<HubRenameNetworkDialogState>(navigator, initialName);
        dialog = state.get();
        closed = navigator.push(OxInputDialog::route(QStringLiteral("/rename"), QString(), std::move(state)));
        return *dialog;
    }
    // Types `text` at the caret's end, one user-perceived character at a time.
    void type(const QString& text) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
            const QString next = dialog->text() + text.mid(start, end - start);
            dialog->edit(next, static_cast<int>(next.size()));
            start = end;
        }
    }
    // Pastes `text` over the whole field.
    QString paste(const QString& text) { return dialog->edit(text, static_cast<int>(text.size())).value("text").toString(); }
    QVariant confirmedWith() {
        dialog->confirm();
        EXPECT_TRUE(test::runUntilComplete(closed));
        return closed.result();
    }

    AppNavigator navigator;
    HubRenameNetworkDialogState* dialog = nullptr;
    base::Future<QVariant> closed;
};

TEST_F(HubRenameDialogTest, ConfirmingAtOnceKeepsTheInitialText) {
    open(QStringLiteral("ABCDEF") + QChar(0x2026) + "JKLM");
    EXPECT_EQ(confirmedWith().toString(), QStringLiteral("ABCDEF") + QChar(0x2026) + "JKLM");
}

TEST_F(HubRenameDialogTest, BlanksAroundANameAreDropped) {
    open("");
    paste("  Office  ");
    EXPECT_EQ(confirmedWith().toString(), "Office");
}

TEST_F(HubRenameDialogTest, BlanksOnlyAreRefusedAndTheNextLetterClearsTheError) {
    open("");
    paste("   ");
    dialog->confirm();
    EXPECT_TRUE(dialog->showError());
    test::runUntil([] { return true; });
    EXPECT_FALSE(closed.isCompleted());
    // Another blank keeps the error; a letter clears it.
    type(" ");
    EXPECT_TRUE(dialog->showError());
    type("a");
    EXPECT_FALSE(dialog->showError());
    EXPECT_EQ(confirmedWith().toString(), "a");
}

TEST_F(HubRenameDialogTest, ASeventeenthCharacterCanBeNeitherTypedNorPasted) {
    open("");
    type("abcdefghijklmnopq");
    EXPECT_EQ(dialog->text(), "abcdefghijklmnop");
    // Over a full field a paste is refused; into an emptier one it is cut at 16.
    EXPECT_EQ(paste("0123456789abcdefghij"), "abcdefghijklmnop");
    paste("");
    EXPECT_EQ(paste("0123456789abcdefghij"), "0123456789abcdef");
    EXPECT_EQ(confirmedWith().toString(), "0123456789abcdef");
}

TEST_F(HubRenameDialogTest, PastedChineseArrivesWithoutIt) {
    open("");
    const QVariantMap shown = dialog->edit(QString::fromUtf8("Lab\xE5\x8A\x9E\xE5\x85\xAC A"), 7);
    EXPECT_EQ(shown.value("text").toString(), "Lab A");
    EXPECT_EQ(shown.value("cursor").toInt(), 5);
}

TEST_F(HubRenameDialogTest, SixteenEmojiAreAcceptedAndAFamilyCountsAsOne) {
    open("");
    QString sixteen;
    for (int i = 0; i < 15; ++i) sixteen += kEmoji;
    sixteen += kFamily;
    type(sixteen);
    EXPECT_EQ(dialog->text(), sixteen);
    type(kEmoji);
    EXPECT_EQ(dialog->text(), sixteen);
    EXPECT_EQ(confirmedWith().toString(), sixteen);
}

TEST_F(HubRenameDialogTest, AnInitialNameOverTheLimitShowsWholeAndIsRefusedUntilShortened) {
    const QString initial = "abcdefghijklmnopqrst";  // 20
    open(initial);
    EXPECT_EQ(dialog->text(), initial);
    dialog->confirm();
    EXPECT_TRUE(dialog->showError());
    // Typing more is refused; taking letters away is not.
    type("u");
    EXPECT_EQ(dialog->text(), initial);
    dialog->edit(initial.left(16), 16);
    EXPECT_EQ(confirmedWith().toString(), initial.left(16));
}

TEST_F(HubRenameDialogTest, CancelClosesWithoutAName) {
    open("Lab");
    dialog->cancel();
    ASSERT_TRUE(test::runUntilComplete(closed));
    EXPECT_FALSE(closed.result().isValid());
}

struct RuleCase {
    const char* name;
    QString text;
    std::optional<QString> accepted;
};

class HubNetworkNameRuleTable : public testing::TestWithParam<RuleCase> {};

TEST_P(HubNetworkNameRuleTable, AcceptsOnlyNonBlankShortNamesWithoutChinese) {
    EXPECT_EQ(HubNetworkNameRule::accepted(GetParam().text), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HubNetworkNameRuleTable,
    testing::Values(RuleCase{"Trimmed", " Lab ", QString("Lab")}, RuleCase{"Blank", "  ", std::nullopt},
                    RuleCase{"SixteenLetters", "abcdefghijklmnop", QString("abcdefghijklmnop")},
                    RuleCase{"SeventeenLetters", "abcdefghijklmnopq", std::nullopt},
                    // Sixteen code points by UTF-16 length 32: still sixteen characters.
                    RuleCase{"CombiningMarks", QString("e\u0301").repeated(16), QString("e\u0301").repeated(16)},
                    RuleCase{"Chinese", QString::fromUtf8("Lab\xE5\x8A\x9E"), std::nullopt}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(HubDeleteNetworkDialog, ClosesWithTheAnswerOnce) {
    AppNavigator navigator;
    navigator.push(NewRoute{.name = QStringLiteral("/hub")});
    auto state = std::make_unique<HubDeleteNetworkDialogState>(navigator);
    HubDeleteNetworkDialogState* dialog = state.get();
    const base::Future<QVariant> closed =
        navigator.push(OxInputDialog::route(QStringLiteral("/delete"), QString(), std::move(state)));
    dialog->confirm();
    dialog->cancel();
    ASSERT_TRUE(test::runUntilComplete(closed));
    EXPECT_EQ(closed.result(), QVariant(true));
    EXPECT_EQ(navigator.stack().size(), 1u);
}

}  // namespace
}  // namespace lumvale
