// The binding-code screen offscreen through the real navigator and router, over the
// real BindingCodeLogic whose bind requests the test answers and whose lock lives in
// memory: typing, Backspace, the paste shortcut, pastes that submit after 100 ms, the
// lock and the refused look, the ways out, where the keyboard goes after it left the
// cells, who keeps it when the lock ends under a cover, and a refused code retried by
// the keys alone (grabs kept).
#include "app/pages/device/binding_code/binding_code_help_sheet.h"
#include "app/pages/device/binding_code/binding_code_logic.h"
#include "app/pages/device/binding_code/binding_code_page_adapter.h"
#include "app/provider/translation_library_port.h"
#include "app/routes/app_router.h"
#include "app/widgets/info_bottom_sheet.h"
#include "app/widgets/log_shortcut_scope.h"
#include "base/async/combinators.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/page_slides.h"
#include "tests/support/run_loop.h"
#include "tests/support/tab_walk.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using base::Json;
using Reply = BindingCodeServices::Reply;

Reply answer(Json info) {
    Reply reply;
    reply.response = HttpResponse{};
    reply.response->statusCode = 200;
    reply.response->data = Json{{"code", 0}, {"info", info}};
    reply.data = std::move(info);
    return reply;
}

class BindingCodePageTest : public ShellScreenTest {
protected:
    BindingCodePageTest() { language.setLanguage(u"en"); }
    ~BindingCodePageTest() override {
        // Only the requests still in flight: a test may have answered some.
        for (auto& pending : binds) {
            if (!pending.isCompleted()) pending.complete(answer(false));
        }
        clock.flush();
    }

    void show(const QString& fromPage = QStringLiteral("deviceList")) {
        bench.window().resize(800, 620);
        provideQmlSingleton(bench.engine(), navigator);
        provideQmlSingleton(bench.engine(), toast);
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        // Inside the gesture scope, as the application's view holds the navigator's.
        ASSERT_TRUE(load("Item { width: 800; height: 620; AppGestureScope { anchors.fill: parent; NavigatorView {} } }"));
        navigator.push(NewRoute{.name = QStringLiteral("/first"), .view = viewUrl("Rectangle { color: \"white\" }")});
        opening = router.push(QStringLiteral("/bindingCodePage"), QVariantMap{{QStringLiteral("fromPage"), fromPage}});
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("bindingCodePage")) != nullptr; }));
        advance(16);
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));
        ASSERT_TRUE(test::runUntil([&] { return coordinator() && coordinator()->focusedIndex() == 0; }));
    }
    BindingCodeLogic& logic() const {
        return *qobject_cast<BindingCodeLogic*>(router.find(QString::fromLatin1(BindingCodeLogic::registration)));
    }
    BindingCodeInputCoordinator* coordinator() const {
        QQuickItem* page = bench.item(QStringLiteral("bindingCodePage"));
        auto* adapter = page ? page->findChild<BindingCodePageAdapter*>() : nullptr;
        return adapter ? adapter->coordinator() : nullptr;
    }
    QStringList cells() const { return coordinator()->cells(); }
    void type(const QString& letters) {
        for (const QChar c : letters) {
            QTest::keyClick(&bench.window(), c.toLatin1());
            clock.flush();
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&bench.window(), k, modifiers);
        clock.flush();
    }
    void tap(const QString& name) {
        QQuickItem* item = bench.item(name);
        ASSERT_TRUE(item) << name.toStdString();
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(item));
        clock.flush();
    }
    void tapCell(int index) { tap(QStringLiteral("binding-code-cell-%1").arg(index)); }
    BindingCodePageAdapter* adapter() const {
        return bench.item(QStringLiteral("bindingCodePage"))->findChild<BindingCodePageAdapter*>();
    }
    // The paste shortcut's work, awaited.
    void paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        ASSERT_TRUE(test::runUntilComplete(adapter()->handleKeyboardPasteShortcut()));
    }

    void openHelp() {
        tap(QStringLiteral("binding-code-helper-align"));
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("infoSheetPanel")) != nullptr; }));
    }
    // The cell under the row's mark of the keyboard, drawn in the accent colour; -1 for none.
    int drawnCell() const {
        const QQuickItem* mark = bench.item(QStringLiteral("binding-code-mark"));
        if (!mark->isVisible() ||
            mark->property("border").value<QObject*>()->property("color").value<QColor>() != QColor(baseColor.primary())) {
            return -1;
        }
        for (int index = 0; index < BindingCodeInputCoordinator::cellCount; ++index) {
            if (bench.item(QStringLiteral("binding-code-cell-%1").arg(index))->x() == mark->x()) return index;
        }
        return -1;
    }
    bool hasKeyboard(int index) {
        return bench.window().activeFocusItem() == bench.item(QStringLiteral("binding-code-input-%1").arg(index));
    }
    bool hasKeyboard(const char* stop) { return bench.window().activeFocusItem() == bench.item(QString::fromLatin1(stop)); }
    // Tab on from the page's last stop, round to the window header's buttons, which come
    // before the page's own.
    testing::AssertionResult tabsRoundTheWindowButtons() {
        for (const char* stop : {test::kWindowMinimise, test::kWindowClose}) {
            key(Qt::Key_Tab);
            if (!hasKeyboard(stop)) return testing::AssertionFailure() << "Tab does not reach " << stop;
        }
        return testing::AssertionSuccess();
    }

    TranslationLibraryPort textPort{texts};
    InfoBottomSheet sheets{navigator};
    std::vector<std::string> sent;
    std::vector<base::Completer<Reply>> binds;
    std::vector<std::string> ways;
    std::optional<std::int64_t> lockUntil;
    base::Future<QVariant> opening;
    AppRouter router{navigator,
                     {{QString::fromLatin1(BindingCodeLogic::registration),
                       [this](const QVariant& arguments) -> std::unique_ptr<QObject> {
                           auto made = std::make_unique<BindingCodeLogic>(
                               BindingCodeServices{
                                   .clock = clock,
                                   .texts = textPort,
                                   .bind = [this](Json body) {
                                       sent.push_back(body.dump());
                                       binds.emplace_back();
                                       return binds.back().future();
                                   },
                                   .showSuccess = [](const std::string&) {},
                                   .showFailure = [](const std::string&) {},
                                   .closePage = [this](const QString& result) { navigator.pop(result); },
                                   .refreshDeviceCount = [] { return base::completed(); },
                                   .navigateToDeviceList = [this] { ways.push_back("replace /deviceListPage"); },
                                   .readLockUntil = [this] { return lockUntil; },
                                   .saveLockUntil = [this](std::optional<std::int64_t> until) {
                                       lockUntil = until;
                                       return base::completed();
                                   },
                                   .forceLogout = [] { return base::completed(); },
                                   .showHelp = [this] { base::spawn(BindingCodeHelpSheet::show(sheets, textPort)); },
                               },
                               arguments.toMap().value(QStringLiteral("fromPage")).toString());
                           made->onInit();
                           return made;
                       }}},
                     [] { return 800.0; }};
};

TEST_F(BindingCodePageTest, TypingMovesFromCellToCellAndTheEighthLetterSubmits) {
    show();
    type(QStringLiteral("abc"));
    EXPECT_EQ(cells().mid(0, 4), (QStringList{"A", "B", "C", ""}));
    EXPECT_EQ(logic().selectedIndex(), 3);
    EXPECT_EQ(logic().bindingCode(), QStringLiteral("ABC"));
    EXPECT_TRUE(bench.item(QStringLiteral("binding-code-separator"))->isVisible());
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("binding-code-cell-0"))->height(), 48);
    bench.grab(QStringLiteral("typing"));
    type(QStringLiteral("1"));
    EXPECT_EQ(cells()[3], QString()) << "a digit never reaches a cell";
    type(QStringLiteral("defgh"));
    ASSERT_EQ(sent, std::vector<std::string>{"{\"bindCode\":\"ABCDEFGH\"}"});
    EXPECT_TRUE(logic().isSubmitting());
    bench.grab(QStringLiteral("submitting"));
    binds.back().complete(answer(false));
    ASSERT_TRUE(test::runUntil([&] { return logic().inputFailed(); }));
    EXPECT_TRUE(bench.hasText(QStringLiteral("binding-code-status-text"), {.text = QStringLiteral("Verification failed.")}));
    bench.grab(QStringLiteral("refused"));

    // A tap after the refusal empties every cell and selects the first.
    tapCell(5);
    EXPECT_EQ(cells(), QStringList(8, QString()));
    EXPECT_FALSE(logic().inputFailed());
    EXPECT_EQ(logic().selectedIndex(), 0);
    EXPECT_EQ(coordinator()->focusedIndex(), 0);
}

TEST_F(BindingCodePageTest, BackspaceInAnEmptyCellEmptiesAndFocusesTheLastFilledOneBefore) {
    show();
    type(QStringLiteral("abc"));
    tapCell(5);
    ASSERT_EQ(coordinator()->focusedIndex(), 5);
    key(Qt::Key_Backspace);
    EXPECT_EQ(cells().mid(0, 3), (QStringList{"A", "B", ""}));
    EXPECT_EQ(coordinator()->focusedIndex(), 2);
    EXPECT_EQ(logic().bindingCode(), QStringLiteral("AB"));
}

// Keys alone: the cells are one stop, which the keyboard enters at the first empty cell
// (the last of a full code): Shift+Tab from a cell goes back to "Where it is" and Tab on
// round the window's minimise and close to it; its Space opens the help, whose Escape
// gives the keyboard back to it. A letter typed goes into the first empty cell wherever
// the keyboard sits in the row, so the code reads in the order typed, and the cell that
// has the keyboard is the one drawn as focused.
TEST_F(BindingCodePageTest, TheCellsAreOneStopEnteredAtTheFirstEmptyCell) {
    show();
    const auto selected = [&](int index) {
        return test::runUntil([&] {
            return logic().selectedIndex() == index && coordinator()->focusedIndex() == index && hasKeyboard(index) &&
                   drawnCell() == index;
        });
    };
    const auto onHelp = [&] {
        return bench.window().activeFocusItem() == bench.item(QStringLiteral("binding-code-helper-align"));
    };
    type(QStringLiteral("ab"));
    ASSERT_TRUE(selected(2));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(onHelp()) << "Shift+Tab in a cell leaves the row";
    key(Qt::Key_Tab);
    EXPECT_TRUE(selected(2)) << "Tab enters the row at its first empty cell";
    key(Qt::Key_Tab);
    ASSERT_TRUE(hasKeyboard(test::kWindowMinimise)) << "Tab in a cell leaves the row";
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(selected(2)) << "Shift+Tab enters it there too";

    tapCell(7);
    ASSERT_TRUE(selected(7));
    type(QStringLiteral("c"));
    EXPECT_TRUE(selected(3));
    tapCell(1);
    type(QStringLiteral("d"));
    EXPECT_TRUE(selected(4));
    EXPECT_EQ(cells(), (QStringList{"A", "B", "C", "D", "", "", "", ""}));
    EXPECT_TRUE(sent.empty());
    bench.grab(QStringLiteral("tabbed"));

    ASSERT_TRUE(tabsRoundTheWindowButtons()) << "from a cell";
    key(Qt::Key_Tab);
    ASSERT_TRUE(onHelp());
    key(Qt::Key_Space);
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("infoSheetPanel")) != nullptr; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("infoSheetPanel")) == nullptr && onHelp(); },
                               std::chrono::seconds(5)))
        << "Escape gives the keyboard back to Where it is";
    key(Qt::Key_Tab);
    ASSERT_TRUE(selected(4));
    type(QStringLiteral("efgh"));
    ASSERT_EQ(sent, std::vector<std::string>{"{\"bindCode\":\"ABCDEFGH\"}"});
}

TEST_F(BindingCodePageTest, ThePasteShortcutFillsFromTheSelectedCellAndAFullPasteSubmitsLater) {
    show();
    tapCell(2);
    QGuiApplication::clipboard()->setText(QStringLiteral("abcd-efgh"));
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(test::runUntil([&] { return cells()[7] == QStringLiteral("F"); }));
    EXPECT_EQ(cells(), (QStringList{"", "", "A", "B", "C", "D", "E", "F"}));
    EXPECT_EQ(coordinator()->focusedIndex(), 0);

    paste(QStringLiteral("ab1defgh"));
    EXPECT_EQ(cells(), (QStringList{"", "", "A", "B", "C", "D", "E", "F"})) << "a text with a digit changes nothing";

    tapCell(0);
    paste(QStringLiteral("QWERTYUI"));
    EXPECT_TRUE(sent.empty());
    advance(99);
    EXPECT_TRUE(sent.empty());
    advance(1);
    EXPECT_EQ(sent, std::vector<std::string>{"{\"bindCode\":\"QWERTYUI\"}"});
}

TEST_F(BindingCodePageTest, APastedCodeIsNotSubmittedWhenThePageIsLeftFirst) {
    show();
    paste(QStringLiteral("QWERTYUI"));
    advance(50);
    navigator.pop();
    // The page goes once its slide out has ended.
    ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("bindingCodePage")) == nullptr; }));
    advance(100);
    EXPECT_TRUE(sent.empty());
}

TEST_F(BindingCodePageTest, WhileLockedNothingReactsAndTheFirstCellIsSelectedWhenItEnds) {
    show();
    type(QStringLiteral("abcdefgh"));
    binds.back().complete(answer(Json{{"verifyResult", false}, {"lockTime", 3}}));
    ASSERT_TRUE(test::runUntil([&] { return logic().lockSecondsRemaining() == 3; }));
    EXPECT_EQ(cells(), QStringList(8, QString()));
    EXPECT_TRUE(test::runUntil([&] {
        return bench.hasText(QStringLiteral("binding-code-status-text"), {.text = QStringLiteral("Please try again in 0:03")});
    }));
    bench.grab(QStringLiteral("locked"));
    tapCell(4);
    type(QStringLiteral("xy"));
    paste(QStringLiteral("QWERTYUI"));
    advance(100);
    EXPECT_EQ(cells(), QStringList(8, QString()));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(logic().selectedIndex(), BindingCodeLogic::noCell);
    advance(3000);
    EXPECT_EQ(logic().lockSecondsRemaining(), 0);
    EXPECT_EQ(logic().selectedIndex(), 0);
    EXPECT_EQ(coordinator()->focusedIndex(), 0);
    EXPECT_FALSE(lockUntil);
}

// How a successful binding leaves, by the opener.
struct ExitCase {
    const char* name;
    const char* fromPage;
    const char* result;  // the route result, or "" for a replacement
};

class BindingCodePageExit : public BindingCodePageTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(BindingCodePageExit, FollowsFromPage) {
    show(QString::fromLatin1(GetParam().fromPage));
    type(QStringLiteral("abcdefgh"));
    binds.back().complete(answer(true));
    if (std::string(GetParam().result).empty()) {
        ASSERT_TRUE(test::runUntil([&] { return !ways.empty(); }));
        EXPECT_EQ(ways, std::vector<std::string>{"replace /deviceListPage"});
        return;
    }
    ASSERT_TRUE(test::runUntilComplete(opening));
    EXPECT_EQ(opening.result(), QVariant(QString::fromLatin1(GetParam().result)));
}

INSTANTIATE_TEST_SUITE_P(Openers, BindingCodePageExit,
                         testing::Values(ExitCase{"deviceList", "deviceList", "refreshDeviceList"},
                                         ExitCase{"deviceGuide", "deviceGuide", "navigateToDeviceList"},
                                         ExitCase{"none", "", ""}),
                         [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// Where the keyboard goes after it left the cells, each step taken after "ab" left cell 2
// selected: closing the help by Escape or by its button gives it back to that cell; a
// click beside the cells takes it (no cell looks focused any more) and a tap on the
// selected cell gives it back. The cell drawn as focused is then the one that takes a
// typed letter; with none drawn, no cell takes it.
class BindingCodeKeyboardTest : public BindingCodePageTest, public testing::WithParamInterface<struct KeyboardCase> {
public:
    void closeHelpByEscape() {
        openHelp();
        key(Qt::Key_Escape);
    }
    void closeHelpByItsButton() {
        openHelp();
        tap(QStringLiteral("infoSheetButton"));
    }
    void clickBesideTheCells() { QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(700, 500)); }
    void tapTheSelectedCellAfterAClickBeside() {
        clickBesideTheCells();
        tapCell(2);
    }
};

struct KeyboardCase {
    const char* name;
    void (BindingCodeKeyboardTest::*step)();
    // The cell drawn as focused after the step; -1 for none.
    int drawn;
};
void PrintTo(const KeyboardCase& row, std::ostream* out) { *out << row.name; }

TEST_P(BindingCodeKeyboardTest, TheCellDrawnAsFocusedTakesTheTyping) {
    show();
    type(QStringLiteral("ab"));
    ASSERT_TRUE(hasKeyboard(2));
    (this->*GetParam().step)();
    const int drawn = GetParam().drawn;
    // The keyboard comes back once the sheet's route has gone, a few turns of the loop later.
    ASSERT_TRUE(test::runUntil([&] { return drawnCell() == drawn && (drawn < 0 || hasKeyboard(drawn)); },
                               std::chrono::seconds(5)))
        << "drawn as focused: " << drawnCell();
    QStringList expected = cells();
    if (drawn >= 0) expected[drawn] = QStringLiteral("C");
    type(QStringLiteral("c"));
    EXPECT_EQ(cells(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BindingCodeKeyboardTest,
    testing::Values(KeyboardCase{"HelpClosedByEscape", &BindingCodeKeyboardTest::closeHelpByEscape, 2},
                    KeyboardCase{"HelpClosedByItsButton", &BindingCodeKeyboardTest::closeHelpByItsButton, 2},
                    KeyboardCase{"ClickBesideTheCells", &BindingCodeKeyboardTest::clickBesideTheCells, -1},
                    KeyboardCase{"TapOnTheSelectedCellAfterAClickBeside",
                                 &BindingCodeKeyboardTest::tapTheSelectedCellAfterAClickBeside, 2}),
    [](const testing::TestParamInfo<KeyboardCase>& info) { return std::string(info.param.name); });

// The control plane's lock of wrong codes ends with nothing, the help (opened by a click,
// or by the keys from "Where it is", the page's one stop while the lock lasts) or the log
// viewer (Ctrl+Shift+L) over the page meanwhile: what covers the page keeps the keyboard,
// a typed key reaches no cell and Tab no stop of the page until Escape closes it. Then the first cell takes the
// keyboard and the typing, at once, or, where the help gave the keyboard back to "Where
// it is", once Tab reaches the cells.
class BindingCodeLockEndTest : public BindingCodePageTest {
public:
    // The log viewer only covers the page here: a plain page that takes the keyboard
    // stands in for it, whose log copy these tests do not build.
    BindingCodeLockEndTest() { bench.plainViews().replace(QStringLiteral("LogShowPage.qml"), "plainLogViewer"); }
    using BindingCodePageTest::openHelp;
    static constexpr int kLockSeconds = 3;

    void lock() {
        type(QStringLiteral("abcdefgh"));
        binds.back().complete(answer(Json{{"verifyResult", false}, {"lockTime", kLockSeconds}}));
        ASSERT_TRUE(test::runUntil([&] { return logic().lockSecondsRemaining() == kLockSeconds; }));
    }
    void openHelpByKeys() {
        ASSERT_TRUE(tabsRoundTheWindowButtons());
        key(Qt::Key_Tab);
        ASSERT_TRUE(bench.window().activeFocusItem() == bench.item(QStringLiteral("binding-code-helper-align")))
            << "Tab reaches Where it is while the lock lasts";
        key(Qt::Key_Space);
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("infoSheetPanel")) != nullptr; }));
    }
    void openLogViewer() {
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(test::runUntil([&] {
            return navigator.currentName() == QString::fromLatin1(LogShortcutHandler::kLogShowRoute);
        }));
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));
    }
    // No cell has the keyboard.
    bool noCellHasIt() {
        for (int index = 0; index < BindingCodeInputCoordinator::cellCount; ++index) {
            if (hasKeyboard(index)) return false;
        }
        return true;
    }

    LogShortcutScope logShortcut{LogShortcutHandler::defaults(router)};
};

struct LockEndCase {
    const char* name;
    // Opens what covers the page; none for nothing.
    void (BindingCodeLockEndTest::*cover)();
    // The navigator's top route while it is open.
    const char* route;
    // Where Escape gives the keyboard back: "Where it is", which the help was opened from.
    bool backToWhereItIs;
};
void PrintTo(const LockEndCase& row, std::ostream* out) { *out << row.name; }

class BindingCodeLockEndCovers : public BindingCodeLockEndTest, public testing::WithParamInterface<LockEndCase> {};

TEST_P(BindingCodeLockEndCovers, WhatCoversThePageKeepsTheKeyboardWhenTheLockEnds) {
    const LockEndCase& row = GetParam();
    show();
    lock();
    const QString pageRoute = navigator.currentName();
    if (row.cover) (this->*row.cover)();
    ASSERT_FALSE(HasFatalFailure());
    if (row.cover) {
        ASSERT_EQ(navigator.currentName(), QString::fromLatin1(row.route));
    }

    advance(kLockSeconds * 1000);
    ASSERT_EQ(logic().lockSecondsRemaining(), 0);
    if (row.cover) {
        // A few turns for anything left for after the frame.
        for (int turn = 0; turn < 3; ++turn) advance(16);
        EXPECT_TRUE(noCellHasIt()) << "a cell took the keyboard from the cover";
        type(QStringLiteral("c"));
        EXPECT_EQ(cells(), QStringList(8, QString())) << "a key typed over the cover reaches no cell";
        // Tab goes round the cover's own stops, never to the page's beneath (the window's
        // buttons of its header among them).
        const QQuickItem* beneath = bench.item(QStringLiteral("bindingCodePage"));
        for (int press = 1; press <= 3; ++press) {
            key(Qt::Key_Tab);
            const QQuickItem* reached = bench.window().activeFocusItem();
            EXPECT_FALSE(reached && beneath->isAncestorOf(reached))
                << "Tab " << press << " reaches \"" << reached->objectName().toStdString() << "\" beneath the cover";
        }
        bench.grab(QStringLiteral("lock-ended-under-") + QString::fromLatin1(row.name));
        key(Qt::Key_Escape);
        ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == pageRoute; })) << "Escape closes the cover";
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));
    }
    if (row.backToWhereItIs) {
        ASSERT_TRUE(test::runUntil([&] {
            return bench.window().activeFocusItem() == bench.item(QStringLiteral("binding-code-helper-align"));
        }));
        key(Qt::Key_Tab);
    }
    ASSERT_TRUE(test::runUntil([&] { return hasKeyboard(0) && drawnCell() == 0; }, std::chrono::seconds(5)))
        << "drawn as focused: " << drawnCell();
    type(QStringLiteral("c"));
    EXPECT_EQ(cells()[0], QStringLiteral("C"));
}

INSTANTIATE_TEST_SUITE_P(
    Covers, BindingCodeLockEndCovers,
    testing::Values(LockEndCase{"Nothing", nullptr, "", false},
                    LockEndCase{"TheHelpOpenedByAClick", &BindingCodeLockEndTest::openHelp, "InfoBottomSheet", false},
                    LockEndCase{"TheHelpOpenedByTheKeys", &BindingCodeLockEndTest::openHelpByKeys, "InfoBottomSheet", true},
                    LockEndCase{"TheLogViewer", &BindingCodeLockEndTest::openLogViewer, LogShortcutHandler::kLogShowRoute,
                                false}),
    [](const testing::TestParamInfo<LockEndCase>& info) { return std::string(info.param.name); });

// A refusal that comes while the help or the log viewer covers the page: the last cell is
// selected, but what covers the page keeps the keyboard and a key typed reaches no cell;
// once Escape has closed it the last cell takes the keyboard, drawn as focused over the
// refused look, and Backspace clears the code back from there.
struct RefusalCover {
    const char* name;
    void (BindingCodeLockEndTest::*open)();
};
void PrintTo(const RefusalCover& row, std::ostream* out) { *out << row.name; }

class BindingCodeRefusalCovers : public BindingCodeLockEndTest, public testing::WithParamInterface<RefusalCover> {};

TEST_P(BindingCodeRefusalCovers, ARefusalUnderACoverWaitsForItToClose) {
    const RefusalCover& row = GetParam();
    show();
    type(QStringLiteral("abcdefgh"));
    ASSERT_EQ(binds.size(), 1u);
    const QString pageRoute = navigator.currentName();
    if (row.open) (this->*row.open)();
    ASSERT_FALSE(HasFatalFailure());
    binds.back().complete(answer(false));
    ASSERT_TRUE(test::runUntil([&] { return logic().inputFailed() && !logic().isSubmitting(); }));
    EXPECT_EQ(logic().selectedIndex(), 7) << "the last cell is selected";
    if (row.open) {
        for (int turn = 0; turn < 3; ++turn) advance(16);
        EXPECT_TRUE(noCellHasIt()) << "a cell took the keyboard from the cover";
        type(QStringLiteral("x"));
        EXPECT_EQ(cells().join(QString()), QStringLiteral("ABCDEFGH")) << "a key typed over the cover reaches no cell";
        key(Qt::Key_Escape);
        ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == pageRoute; })) << "Escape closes the cover";
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));
    }
    ASSERT_TRUE(test::runUntil([&] { return hasKeyboard(7) && drawnCell() == 7; }, std::chrono::seconds(5)))
        << "drawn as focused: " << drawnCell();
    key(Qt::Key_Backspace);
    EXPECT_EQ(cells().join(QString()), QStringLiteral("ABCDEFG"));
}

INSTANTIATE_TEST_SUITE_P(Covers, BindingCodeRefusalCovers,
                         testing::Values(RefusalCover{"Nothing", nullptr},
                                         RefusalCover{"TheHelp", &BindingCodeLockEndTest::openHelp},
                                         RefusalCover{"TheLogViewer", &BindingCodeLockEndTest::openLogViewer}),
                         [](const testing::TestParamInfo<RefusalCover>& info) { return std::string(info.param.name); });

// A full code that does not bind stays in the cells: the last cell takes the keyboard at
// once, Tab away and back brings it there again, Backspace clears the code back to the
// first cell as it does after a tap on the last cell, and the right code typed then is sent.
struct RefusalCase {
    const char* name;
    std::function<void(base::Completer<Reply>&)> answer;
};
void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

class BindingCodeRefusalTest : public BindingCodePageTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(BindingCodeRefusalTest, TheKeysRetryARefusedCode) {
    show();
    type(QStringLiteral("abcdefgh"));
    ASSERT_EQ(binds.size(), 1u);
    GetParam().answer(binds.back());
    ASSERT_TRUE(test::runUntil([&] { return !logic().isSubmitting(); }));
    ASSERT_TRUE(test::runUntil([&] { return hasKeyboard(7); })) << "the last cell takes the keyboard";
    bench.grab(QStringLiteral("refused-") + QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(tabsRoundTheWindowButtons()) << "from the last cell";
    key(Qt::Key_Tab);
    ASSERT_EQ(bench.window().activeFocusItem(), bench.item(QStringLiteral("binding-code-helper-align")));
    key(Qt::Key_Tab);
    ASSERT_TRUE(test::runUntil([&] { return hasKeyboard(7); })) << "the cells' stop gives it back to the last cell";

    for (int step = 0; step < 8; ++step) {
        key(Qt::Key_Backspace);
        ASSERT_TRUE(test::runUntil([&] { return hasKeyboard(std::max(0, 6 - step)); })) << "Backspace " << step + 1;
    }
    EXPECT_EQ(cells(), QStringList(8, QString()));
    type(QStringLiteral("qwertyui"));
    EXPECT_EQ(sent, (std::vector<std::string>{"{\"bindCode\":\"ABCDEFGH\"}", "{\"bindCode\":\"QWERTYUI\"}"}));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, BindingCodeRefusalTest,
    testing::Values(RefusalCase{"WrongCode", [](base::Completer<Reply>& bind) { bind.complete(answer(false)); }},
                    RefusalCase{"RefusedRequest",
                                [](base::Completer<Reply>& bind) {
                                    Reply reply = answer(false);
                                    reply.code = 500;
                                    reply.msg = "busy";
                                    bind.complete(std::move(reply));
                                }},
                    RefusalCase{"NoNetwork",
                                [](base::Completer<Reply>& bind) { bind.completeError(std::runtime_error("offline")); }}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
