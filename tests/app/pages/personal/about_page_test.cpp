// The About page offscreen through the real navigator and route table, over the update
// host's stand-in, a real settings store and a recording URL launcher, on the fake
// clock: the title's tap window and the environment list, the update row and "Check
// for Update" with each outcome, the provider and policy links, the export sheet, the
// rows by keys alone and the column's width. Grabs kept.
#include "app/configs/web_origin.h"
#include "app/pages/personal/about/about_page_state.h"
#include "app/pages/personal/update_dialog/navigator_update_dialog_context.h"
#include "app/pages/personal/web_page/web_pages.h"
#include "app/storage/backends/preferences_backend.h"
#include "app/storage/lifecycle/storage_keys.h"
#include "app/storage/stores/settings_store.h"
#include "app/storage/stores/store_codec.h"
#include "app/widgets/snack_bar_messenger.h"
#include "app/widgets/theme/ox_action_sheet.h"
#include "base/async/combinators.h"
#include "tests/app/pages/personal/personal_page_screen.h"
#include "tests/app/update/update_dialog_services_fixture.h"
#include "tests/app/update/update_server_fixture.h"
#include "tests/support/focus_mark.h"
#include "tests/support/recording_url_launcher.h"
#include "tests/support/tab_walk.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using namespace update_test;

// The item named `name` in the item tree under `root`: a Repeater's rows are items of
// that tree whatever their object parent.
QQuickItem* itemNamed(QQuickItem* root, const QString& name) {
    // A null root is accepted, so a lookup can be nested in another that found nothing and simply
    // yields null again. The search goes depth first, an item before its children, and returns the
    // first match; where a name occurs in several rows, such as "rowValue", the search has to
    // start at the row.
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = itemNamed(child, name)) return found;
    }
    return nullptr;
}

// The dialog services need a launcher, and this one does nothing, so a test that got as far as
// installing would still start no process.
struct NoInstallerStart : InstallerLauncher {
    void start(const HeldInstaller&) override {}
};

// The page is built by the router's factory when its route opens, from services that lead back
// into this fixture: checks go through `dialogManager` to the manifest served by the test server,
// links end in `browser`, exports in `exports`. A test first chooses the manifest, then calls
// show(), then acts through the window or on the page's state.
class AboutPageTest : public PersonalPageScreenTest,
                      public UpdateServerFixture,
                      public UpdateDialogServicesFixture<NoInstallerStart> {
protected:
    // Bases are constructed in the order they are listed, so the dialog services come last and can
    // be given objects that the earlier bases hold.
    AboutPageTest() : UpdateDialogServicesFixture(texts, httpLog, api, runningBuild) {
        language.setLanguage(u"en");
        // The build number decides what is newer: the manifests below offer build 30, above 28,
        // and build 20, below it.
        runningBuild.text = "28";
        provideQmlSingleton(bench.engine(), snackBar);
        // A change of environment restarts at the splash, whose objects these tests do not build.
        bench.plainViews().replace(QStringLiteral("SplashPage.qml"), "plainSplash");
    }
    // The body runs while the members are still alive. Pending browser requests are answered, the
    // clock's waiting work is run and held server replies are let go here, so that none of them is
    // left waiting on objects about to be destroyed.
    ~AboutPageTest() override {
        browser.answerAll(false);
        ShellScreenTest::clock.flush();
        server.release();
    }

    std::string newerManifest() const {
        // The installer's address carries the port of the test server, so the text can be made
        // only once `port` is known; that is why this is a function and not a constant.
        return R"({"windows":{"url":"https://localhost:)" + std::to_string(port) +
               R"(/setup.exe","historyVersion":[{"version":"2.1.0","build":"30"}]}})";
    }
    void offerNewer() { serveManifest(newerManifest()); }
    void offerNothingNewer() {
        // Version and build are both lower than the newer manifest's. The check still succeeds,
        // which sets this case apart from serving no manifest.
        serveManifest(R"({"windows":{"url":"https://localhost:)" + std::to_string(port) +
                      R"(/setup.exe","historyVersion":[{"version":"1.0.0","build":"20"}]}})");
    }

    // Opens the page and waits until its first frame's status check has ended.
    AboutPageState* show() {
        // The check starts some time after the route is shown, so there are two waits: first for
        // the future to exist, then for it to complete. The manifest must be served before this
        // call. The checks are EXPECT and not ASSERT because ASSERT cannot be used in a function
        // that returns a value.
        showRoute(router, QStringLiteral("/aboutPage"), QStringLiteral("aboutPage"));
        AboutPageState* state = page();
        EXPECT_TRUE(state);
        EXPECT_TRUE(test::runUntil([&] { return state->statusRefreshed().isValid(); }));
        EXPECT_TRUE(test::runUntilComplete(state->statusRefreshed()));
        return state;
    }
    AboutPageState* page() const {
        // Yields null when the page is not on the navigator, since qobject_cast passes a null
        // through.
        return qobject_cast<AboutPageState*>(navigator.findController(QString::fromLatin1(AboutPageState::kRegistration)));
    }
    // The row `index` of the card `card`.
    QQuickItem* row(const QString& card, int index) const {
        QQuickItem* found = itemNamed(bench.item(card), QStringLiteral("row%1").arg(index));
        EXPECT_TRUE(found);
        return found;
    }
    QString rowValue(const QString& card, int index) const {
        // The value is looked up inside the row, as the same object name is used in the other
        // rows.
        return itemNamed(row(card, index), QStringLiteral("rowValue"))->property("text").toString();
    }
    bool rowDot(const QString& card, int index) const {
        // isVisible() tells the effective state: a dot inside a hidden parent counts as not shown.
        return itemNamed(row(card, index), QStringLiteral("redDot"))->isVisible();
    }
    // The key goes to the window and from there to whatever holds the focus, so the focus must be
    // right before the call.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(&bench.window(), key, modifiers); }
    void tapRow(const QString& card, int index) {
        // A real click at the row's present centre, so an item lying over the row or a layout that
        // has moved makes the tap miss.
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(row(card, index)));
    }
    // Waits for the update dialog a check offers and closes it with "Later".
    void answerTheOfferLater() {
        // The dialog opens after the manifest has been fetched, hence the wait. A failed ASSERT
        // leaves this helper alone; the calling test goes on.
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("updateDialogPanel")) != nullptr; }));
        bench.grab(QStringLiteral("update_dialog"));
        click(QStringLiteral("updateLaterButton"));
    }
    // Searches from the window's content item, which reaches the environment list's rows wherever
    // they are placed in the window.
    QQuickItem* windowItem(const QString& name) { return itemNamed(bench.window().contentItem(), name); }
    bool environmentListShown() const { return bench.item(QStringLiteral("environmentDialog")) != nullptr; }
    // Counts the navigator's routes and not the drawn items, so a dialog counts from the moment
    // its route is pushed, before any animation has run.
    int dialogRoutes() const {
        int count = 0;
        for (const auto& route : navigator.stack()) count += route->kind() == RouteKind::dialog ? 1 : 0;
        return count;
    }
    // Id 0 is read as no toast on show, so an expected empty text means that nothing was said,
    // whatever message was set before.
    std::string toastText() const { return toast.notificationId() == 0 ? "" : toast.message().toStdString(); }
    // Reads the key straight from the preferences and not through `settings`, so the result shows
    // what was really stored under that key.
    std::optional<std::int64_t> storedChannelIndex() {
        const base::Future<std::optional<std::string>> read = preferences->read(StorageKeys::settings("channel_type"));
        EXPECT_TRUE(test::runUntilComplete(read));
        return store_codec::integer(read.result());
    }

    // Members are constructed in the order of declaration. `webPages` is given `browser`, and
    // `settings` is given `preferences`, so those two must stay above their users.
    test::RecordingUrlLauncher browser;
    WebPages webPages{browser, toast, textPort};
    SnackBarMessenger snackBar{ShellScreenTest::clock};
    // The file lies in the fixture's temporary directory, which keeps one test's chosen
    // environment out of another test.
    std::shared_ptr<PreferencesBackend> preferences = std::make_shared<PreferencesBackend>(
        std::make_shared<PreferencesFile>(temp.filePath(QStringLiteral("preferences.json"))));
    SettingsStore settings{preferences, "production"};
    OxActionSheet actionSheets{navigator};
    std::vector<std::string> exports;
    // The factories run when a route is opened, not here, so they may name `router` itself while
    // it is still being constructed. They capture `this`; the fixture must outlive the pages they
    // build.
    AppRouter router{
        navigator,
        {{QString::fromLatin1(AboutPageState::kRegistration),
          [this](const QVariant&) {
              return std::make_unique<AboutPageState>(AboutPageServices{
                  .updateStatus = [this] { return dialogManager.checkUpdateStatus(); },
                  .checkUpdate =
                      [this] {
                          // The dialog context is taken at the moment of each check, so the offer
                          // opens over the route that is current then and not over the one current
                          // when the page was built.
                          return dialogManager.checkUpdateOutcome(
                              NavigatorUpdateDialogContext::current({navigator, snackBar, util}));
                      },
                  .packageInfo = [] { return AppEnvConfig::getPackageInfo(); },
                  .webOrigin = [] { return makerWebOrigin(AppConfig::defChannelType()); },
                  .saveChannelTypeIndex = [this](std::int64_t index) { return settings.saveChannelTypeIndex(index); },
                  .exportLogs =
                      [this] {
                          // The two exports differ only in the word recorded, and each returns a
                          // completed future, so the page has nothing to wait for.
                          exports.push_back("app");
                          return base::completed();
                      },
                  .exportDeviceLogs =
                      [this] {
                          exports.push_back("device");
                          return base::completed();
                      },
                  .webPages = webPages,
                  .router = router,
                  .actionSheet = actionSheets,
                  .toasts = toast,
                  .texts = textPort,
                  .clock = ShellScreenTest::clock,
              });
          }},
         {QStringLiteral("WebPageLogic"),
          [this](const QVariant& arguments) {
              // The web page reads its address from the route's arguments, which is how the
              // Provider row's link gets to `browser`.
              return std::make_unique<WebPagesState>(browser, navigator,
                                                     arguments.toMap().value(QStringLiteral("url")).toString());
          }}},
        [] { return 1280.0; }};
};

TEST_F(AboutPageTest, ShowsTheTitleAndTwoCardsInAColumnAtMost456Wide) {
    offerNothingNewer();
    show();
    QQuickItem* column = bench.item(QStringLiteral("aboutColumn"));
    EXPECT_DOUBLE_EQ(column->width(), 456);
    // The router's width is 1280, so the centred column starts at (1280 - 456) / 2 = 412.
    EXPECT_DOUBLE_EQ(column->mapToScene({0, 0}).x(), (1280 - 456) / 2.0);
    EXPECT_TRUE(bench.hasText(QStringLiteral("about_title"), {.text = QStringLiteral("About"), .weight = 700}));
    EXPECT_TRUE(bench.item(QStringLiteral("about_environment_switch_trigger")));
    EXPECT_EQ(rowValue(QStringLiteral("aboutInformationCard"), 1), QStringLiteral("Ostrane"));
    EXPECT_FALSE(rowDot(QStringLiteral("aboutInformationCard"), 1));
    bench.grab(QStringLiteral("about"));
}

struct RowCase {
    const char* name;
    bool newer;
    const char* shown;
};

class AboutUpdateRow : public AboutPageTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(AboutUpdateRow, ReadsTheVersionThatWouldBeInstalled) {
    // Served before show(), because the status check that fills the row runs while the page is
    // opening.
    GetParam().newer ? offerNewer() : offerNothingNewer();
    show();
    // With build 30 on offer the row reads the manifest's "2.1.0". With build 20 it reads the
    // running version with its suffix, "1.0.0-beta4", and not the "1.0.0" that was served.
    EXPECT_EQ(rowValue(QStringLiteral("aboutInformationCard"), 0), QString::fromLatin1(GetParam().shown));
    EXPECT_EQ(rowDot(QStringLiteral("aboutInformationCard"), 0), GetParam().newer);
    bench.grab(QStringLiteral("update_row"));
}

INSTANTIATE_TEST_SUITE_P(Manifests, AboutUpdateRow,
                         ::testing::Values(RowCase{"Newer", true, "V 2.1.0"},
                                           RowCase{"NothingNewer", false, "V 1.0.0-beta4"}),
                         [](const auto& info) { return std::string(info.param.name); });

// `manifest` may be null, which means that nothing is served and both the status check and the
// tapped one fail.
struct CheckCase {
    const char* name;
    // The manifest served: "newer", "older" or none.
    const char* manifest;
    // The toast shown, or empty.
    const char* toast;
};

class AboutCheckForUpdate : public AboutPageTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(AboutCheckForUpdate, TellsTheOutcomeOrOffersTheDialog) {
    // The null is turned into empty text first, as a std::string must not be built from a null
    // pointer. Empty text matches neither branch below, so no manifest is served.
    const std::string manifest = GetParam().manifest ? GetParam().manifest : "";
    if (manifest == "newer") offerNewer();
    if (manifest == "older") offerNothingNewer();
    AboutPageState* state = show();
    tapRow(QStringLiteral("aboutInformationCard"), 0);
    // The future becomes valid once the tap has started a check; waiting for its completion before
    // that would have nothing to wait on.
    ASSERT_TRUE(test::runUntil([&] { return state->updateChecked().isValid(); }));
    if (manifest == "newer") {
        answerTheOfferLater();
        // The check covers the person's answer as well as the request: right after the click on
        // "Later" it is still open, and it completes as the events that follow are handled.
        EXPECT_FALSE(state->updateChecked().isCompleted());
    }
    ASSERT_TRUE(test::runUntilComplete(state->updateChecked()));
    EXPECT_EQ(toastText(), GetParam().toast);
    // Putting the update off does not clear the dot, since the newer build is still on offer.
    EXPECT_EQ(rowDot(QStringLiteral("aboutInformationCard"), 0), manifest == "newer");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, AboutCheckForUpdate,
                         ::testing::Values(CheckCase{"NothingNewer", "older", "You are on the latest version"},
                                           // A failed check cannot say the client is current.
                                           CheckCase{"NoManifest", nullptr, "Please check your network"},
                                           CheckCase{"Newer", "newer", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A person taps "Check for Update" where it is drawn just as the first frame's status
// lands and changes the row: the tap comes in the same turn as the change, before a
// next frame could lay anything out again, and still starts the check.
TEST_F(AboutPageTest, TapAsTheStatusLandsReachesTheRowDrawnThere) {
    // The first manifest reply is held back until release(), so the test decides the moment at
    // which the status lands.
    server.serve(kReleaseManifestPath,
                 UpdateServerReply{.body = QByteArray::fromStdString(newerManifest()), .holdAfter = 0});
    // show() cannot be used here: it waits for the status check to complete, and that check is
    // waiting for the held reply.
    showRoute(router, QStringLiteral("/aboutPage"), QStringLiteral("aboutPage"));
    AboutPageState* state = page();
    ASSERT_TRUE(state);
    ASSERT_TRUE(test::runUntil([&] { return server.heldReplies() == 1; }));
    // Taken before the status lands and not worked out again, so the later click goes to where the
    // row was and not to where a new layout might put it.
    const QPoint drawn = centreOf(row(QStringLiteral("aboutInformationCard"), 0));
    // The check's own request is answered at once.
    offerNewer();
    // The slot runs inside the signal, so the click is delivered before control returns to the
    // event loop. The dot picks out the change that brings the newer version, and the test for a
    // valid future keeps a later change of the row from clicking again. With `state` as the
    // context the connection ends together with the page.
    QObject::connect(state, &AboutPageState::updateRowChanged, state, [this, state, drawn] {
        if (state->isShowRed() && !state->updateChecked().isValid()) {
            QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, drawn);
        }
    });
    // Released after the slot is connected; the other way round the change could pass before
    // anyone listened.
    server.release();
    ASSERT_TRUE(test::runUntil([&] { return state->updateChecked().isValid(); }));
    answerTheOfferLater();
    ASSERT_TRUE(test::runUntilComplete(state->updateChecked()));
    EXPECT_TRUE(rowDot(QStringLiteral("aboutInformationCard"), 0));
}

TEST_F(AboutPageTest, ProviderOpensTheMakersSiteAndPoliciesOpenTheirPages) {
    offerNothingNewer();
    show();
    // The policy rows reach the browser at once, without a page of their own, so both addresses
    // can be checked with no wait in between.
    tapRow(QStringLiteral("aboutLegalCard"), 0);
    tapRow(QStringLiteral("aboutLegalCard"), 1);
    ASSERT_EQ(browser.addresses.size(), 2U);
    EXPECT_EQ(browser.addresses[0], QUrl(QStringLiteral("https://www.test.invalid/policies/terms-of-service?country=HK")));
    EXPECT_EQ(browser.addresses[1], QUrl(QStringLiteral("https://www.test.invalid/policies/privacy-policy?country=HK")));
    // Settles the two policy requests, so that a pending request found below can only be the
    // Provider's.
    browser.answerAll(true);

    tapRow(QStringLiteral("aboutInformationCard"), 1);
    // This row goes by a route: "/webPage" opens first and its state then asks the browser, hence
    // the wait.
    ASSERT_TRUE(test::runUntil([&] { return browser.hasPending(); }));
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/webPage"));
    EXPECT_EQ(navigator.currentArguments().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Provider"));
    EXPECT_EQ(browser.addresses.back(), QUrl(QStringLiteral("https://www.test.invalid")));
}

TEST_F(AboutPageTest, ExportSheetRunsTheChosenExportOnceItHasClosed) {
    offerNothingNewer();
    show();
    tapRow(QStringLiteral("aboutInformationCard"), 2);
    ASSERT_TRUE(test::runUntil([&] { return dialogRoutes() == 1; }));
    // Steps the opening animation on, so that the grab shows the sheet in place.
    animations.step(300);
    auto* sheet = qobject_cast<ActionSheetModel*>(navigator.top()->controller());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), QStringLiteral("Export Logs"));
    EXPECT_EQ(sheet->labels(), (QStringList{QStringLiteral("Lumvale App"), QStringLiteral("Vex Dongle")}));
    bench.grab(QStringLiteral("export_sheet"));
    // Index 1 is the second label, the one whose export records "device".
    sheet->choose(1);
    ASSERT_TRUE(test::runUntil([&] { return !exports.empty(); }));
    EXPECT_EQ(exports, std::vector<std::string>{"device"});
    // Read with no event handled since the export was seen, so the sheet's route had already gone
    // when the export ran.
    EXPECT_EQ(dialogRoutes(), 0);
}

// Keys alone: Tab walks the window's minimise and close and the card rows in reading order
// and comes round, Shift+Tab walks them back, each row's mark whole although its card
// clips it; Space on "Export Logs" opens the sheet, and Escape closes it and gives the
// keyboard back to that row, ring and all. Grabs kept.
TEST_F(AboutPageTest, KeysWalkTheCardRowsAndSpaceOnExportLogsOpensTheSheet) {
    offerNothingNewer();
    show();
    QQuickItem* exportLogs = row(QStringLiteral("aboutInformationCard"), 2);
    QQuickItem* about = bench.item(QStringLiteral("aboutPage"));
    // The list is the expected order of stops, with the legal card's rows ahead of the information
    // card's. The window buttons are looked up under this page, so that the walk is checked
    // against this page's own pair.
    ASSERT_TRUE(test::tabsWalk(bench.window(), {itemNamed(about, QString::fromLatin1(test::kWindowMinimise)),
                                                itemNamed(about, QString::fromLatin1(test::kWindowClose)),
                                                row(QStringLiteral("aboutLegalCard"), 0),
                                                row(QStringLiteral("aboutLegalCard"), 1),
                                                row(QStringLiteral("aboutInformationCard"), 0),
                                                row(QStringLiteral("aboutInformationCard"), 1), exportLogs}));
    // Qt reports Shift+Tab as Key_Backtab. "Export Logs" is the last stop, so one step back
    // reaches it from the first stop, where the walk has come round to.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(bench.window().activeFocusItem(), exportLogs);
    bench.grab(QStringLiteral("keys_export_logs"));

    key(Qt::Key_Space);
    ASSERT_TRUE(test::runUntil([&] { return dialogRoutes() == 1; })) << "Space opens the export sheet";
    animations.step(300);
    auto* sheet = qobject_cast<ActionSheetModel*>(navigator.top()->controller());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), QStringLiteral("Export Logs"));
    key(Qt::Key_Escape);
    // Both conditions are waited for together, because the route's removal and the return of the
    // focus need not fall in the same turn.
    ASSERT_TRUE(test::runUntil([&] { return dialogRoutes() == 0 && bench.window().activeFocusItem() == exportLogs; }))
        << "Escape gives the keyboard back to the row";
    EXPECT_TRUE(test::focusMarkDrawnWhole(exportLogs));
    // Escape is no choice: the sheet closes without running either export.
    EXPECT_TRUE(exports.empty());
    bench.grab(QStringLiteral("keys_export_logs_back"));
}

// The pauses add up from the first tap. {0, 500, 499} puts the taps at 0, 500 and 999 ms.
struct TapCase {
    const char* name;
    // The clock's advance before each tap, in ms.
    std::vector<int> pauses;
    // How many times the list opened.
    int opened;
};

class AboutTitleTaps : public AboutPageTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(AboutTitleTaps, ThreeWithinOneSecondOfTheFirstOpenTheList) {
    offerNothingNewer();
    AboutPageState* state = show();
    int opened = 0;
    for (const int pause : GetParam().pauses) {
        advance(pause);
        // The count is compared around each single tap, so an opening is credited to the tap that
        // caused it, and the list must open within the call itself. Taps are made on the state,
        // which still lets a fourth one through when the list already lies over the title.
        const int before = dialogRoutes();
        state->tapTitle();
        opened += dialogRoutes() > before ? 1 : 0;
    }
    EXPECT_EQ(opened, GetParam().opened);
    // No list is closed in between, so the routes left must equal the openings counted; the fourth
    // quick tap neither closes the list nor adds a second one.
    EXPECT_EQ(dialogRoutes(), GetParam().opened);
}

// The window's end is exclusive: a third tap at 500 + 499 = 999 ms opens the list, one at 900 +
// 100 = 1000 ms does not. In "FourQuick" the third tap, at 200 ms, opens it, and the one at 300 ms
// counts as a first tap again.
INSTANTIATE_TEST_SUITE_P(Sequences, AboutTitleTaps,
                         ::testing::Values(TapCase{"ThreeQuick", {0, 300, 300}, 1},
                                           TapCase{"ThirdAtTheWindowsEnd", {0, 500, 499}, 1},
                                           TapCase{"TwoThenASecondThenOne", {0, 300, 1000}, 0},
                                           // The window is not extended by the second tap.
                                           TapCase{"ThirdJustPastTheWindow", {0, 900, 100}, 0},
                                           // The fourth tap starts a new window.
                                           TapCase{"FourQuick", {0, 100, 100, 100}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AboutPageTest, ChoosingTheCurrentEnvironmentStoresItAndRestartsAtTheSplash) {
    offerNothingNewer();
    AboutPageState* state = show();
    // Real clicks this time, with no advance of the clock asked for between them, so the three
    // fall well inside the window.
    for (int tap = 0; tap < 3; ++tap) click(QStringLiteral("about_environment_switch_trigger"));
    ASSERT_TRUE(test::runUntil([&] { return environmentListShown(); }));
    animations.step(300);
    EXPECT_TRUE(bench.hasText(QStringLiteral("environment_selection_dialog_title"),
                              {.text = QStringLiteral("Select Environment")}));
    QStringList labels;
    for (const QVariant& option : state->environmentOptions()) {
        labels << option.toMap().value(QStringLiteral("label")).toString();
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Dev2"), QStringLiteral("Test1"), QStringLiteral("Test2"),
                                   QStringLiteral("Release"), QStringLiteral("Pre"), QStringLiteral("UStaging")}));
    // These names stand in the same order as the labels above, and the two do not match word for
    // word: "dev" is shown as "Dev2" and "test" as "Test2", while "test1" is "Test1".
    for (const char* name : {"dev", "test1", "test", "release", "pre", "ustaging"}) {
        EXPECT_TRUE(windowItem(QStringLiteral("environment_option_") + QLatin1String(name))) << name;
        // The check mark belongs to the environment in use; the other five rows have the item too,
        // but hidden.
        EXPECT_EQ(windowItem(QStringLiteral("environmentCheck_") + QLatin1String(name))->isVisible(),
                  std::string(name) == "release")
            << name;
    }
    bench.grab(QStringLiteral("environments"));

    // The release environment is already current, and choosing it still stores it and restarts.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {},
                      centreOf(windowItem(QStringLiteral("environment_option_release"))));
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/splashPage"); }));
    // The stored index is not the row's place in the list: release is at position 3 counted from 0
    // and is stored as 2. Reordering the list must leave the stored numbers alone.
    EXPECT_EQ(storedChannelIndex(), 2);
    EXPECT_EQ(AppConfig::defChannelType(), ChannelType::release);
    // A single route is left, so the restart has cleared the stack and there is no About page to
    // go back to.
    ASSERT_EQ(navigator.stack().size(), 1U);
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/splashPage"));
}

// Tab reaches each environment row in turn, its mark drawn whole although the dialog
// clips its rows edge to edge. Grab kept.
TEST_F(AboutPageTest, KeysReachEachEnvironmentRowWithItsMarkWhole) {
    offerNothingNewer();
    show();
    for (int tap = 0; tap < 3; ++tap) click(QStringLiteral("about_environment_switch_trigger"));
    ASSERT_TRUE(test::runUntil([&] { return environmentListShown(); }));
    animations.step(300);
    // One Tab before each check, the first included: the opened list does not start on a row, and
    // the first Tab must land on "dev". The names have to follow the order of the drawn rows.
    for (const char* name : {"dev", "test1", "test", "release", "pre", "ustaging"}) {
        key(Qt::Key_Tab);
        const QQuickItem* focused = bench.window().activeFocusItem();
        ASSERT_EQ(focused, windowItem(QStringLiteral("environment_option_") + QLatin1String(name)));
        EXPECT_TRUE(test::focusMarkDrawnWhole(focused)) << name;
    }
    bench.grab(QStringLiteral("environments_keys_ustaging"));
}

TEST_F(AboutPageTest, AnotherEnvironmentBecomesCurrentAtOnce) {
    offerNothingNewer();
    AboutPageState* state = show();
    // Chosen on the state directly, without opening the list, so this covers the change itself and
    // not the dialog.
    state->chooseEnvironment(QStringLiteral("test1"));
    // Read before any event is handled: the selection changes within the call, while the move to
    // the splash is waited for afterwards.
    EXPECT_EQ(state->selectedEnvironment(), QStringLiteral("test1"));
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/splashPage"); }));
    // "test1" is the second row and is stored as 4, again a number of its own and not its
    // position.
    EXPECT_EQ(storedChannelIndex(), 4);
    EXPECT_EQ(AppConfig::defChannelType(), ChannelType::test1);
}

}  // namespace
}  // namespace lumvale
