// The update dialog offscreen on the real navigator, offered by the update manager
// from the update host's stand-in over TLS and downloading through the real update
// service: its layout and texts, back and Esc with and without a forced release, the
// download's look, its end in the snack bar (success, a cached installer, a refused
// signature), the failure's log record, a second dialog while the first one's download
// runs, and a page that is gone before the manifest arrives. Grabs are kept.
#include "app/pages/personal/update_dialog/navigator_update_dialog_context.h"
#include "app/pages/personal/update_dialog/update_dialog_model.h"
#include "app/provider/translation_library_port.h"
#include "app/update/update_installer_cache.h"
#include "app/update/update_service.h"
#include "app/widgets/snack_bar_messenger.h"
#include "tests/app/update/installer_fixtures.h"
#include "tests/app/update/update_dialog_services_fixture.h"
#include "tests/app/update/update_server_fixture.h"
#include "tests/app/widgets/shell_screen.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace lumvale {
namespace {

using namespace update_test;

// Follows the update dialog from a manifest on the local server to the start of the installer, and
// checks what the user sees on the way. offer and serveInstaller decide the server's answers,
// showShell builds the window with a page in it, and checkAndShow starts the check and waits for
// the panel. The future it returns completes once the dialog is done with. To look at a download
// midway, a test holds the installer's reply after some bytes and later calls server.release().
// The last test needs no window and feeds fractions straight to the model.
constexpr const char* kInstallerPath = "/downloads/lumvale_setup.exe";

// Stands in for running an installer: it keeps the path, so the tests can tell whether and how
// often a start was asked for without a program being run.
struct RecordingLauncher : InstallerLauncher {
    void start(const HeldInstaller& installer) override { started.push_back(installer.path()); }
    std::vector<std::filesystem::path> started;
};

// Bases are constructed in the order listed, so the services base comes last: its constructor is
// handed objects that the other bases hold.
class UpdateDialogTest : public ShellScreenTest,
                         public UpdateServerFixture,
                         public UpdateDialogServicesFixture<RecordingLauncher> {
protected:
    UpdateDialogTest() : UpdateDialogServicesFixture(texts, httpLog, api, runningBuild) {
        language.setLanguage(u"en");
        // offer() publishes build 30, so with 28 running the release counts as newer and the
        // dialog appears.
        runningBuild.text = "28";
    }

    // A test may end with a reply still held or a download still running. Releasing the server
    // first lets the download finish, and the wait then keeps the service and the launcher alive
    // until the session is idle. Waiting without the release could not succeed for a held reply.
    ~UpdateDialogTest() override {
        server.release();
        test::runUntil([&] { return !service.downloadSession().isBusy(); });
    }

    // Built on each call because the server's port is known only at run time.
    std::string installerUrl() const { return "https://localhost:" + std::to_string(port) + kInstallerPath; }

    // The notes are pasted into the JSON as they are, so they must already be escaped for it. The
    // default holds a backslash and an "n", which the JSON parser turns into a line break between
    // two lines. Empty notes leave the description key out altogether.
    void offer(bool force, const std::string& notes = "First line\\nSecond line") {
        serveManifest(R"({"windows":{"url":")" + installerUrl() +
                      R"(","historyVersion":[{"version":"2.1.0","build":"30","force_update":)" +
                      (force ? "true" : "false") + (notes.empty() ? "" : R"(,"description":")" + notes + "\"") + "}]}}");
    }

    // With holdAfter the server stops after that many bytes until release() is called, which keeps
    // a download in progress for as long as a test needs. Without it the whole file is sent.
    void serveInstaller(const std::string& fixture, std::optional<qint64> holdAfter = std::nullopt) {
        UpdateServerReply reply;
        reply.contentType = "application/octet-stream";
        reply.body = fixtureBytes(fixture);
        reply.holdAfter = holdAfter;
        server.serve(kInstallerPath, std::move(reply));
    }

    // The shell with a page route (which has a controller) under the navigator's view and the snack bar.
    void showShell(int width = 1280, int height = 720) {
        bench.window().resize(width, height);
        provideQmlSingleton(bench.engine(), navigator);
        provideQmlSingleton(bench.engine(), toast);
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        provideQmlSingleton(bench.engine(), snackBar);
        NewRoute page{.name = QStringLiteral("/homePage"), .view = viewUrl("Rectangle { color: \"white\" }")};
        page.controller = std::make_unique<QObject>();
        // Pushed before the QML is loaded, so the navigator's view has a page to show from the
        // beginning.
        navigator.push(std::move(page));
        // Later siblings are drawn above earlier ones in QML, so the snack bar lies over the pages
        // and the dialog.
        ASSERT_TRUE(load(QStringLiteral("Item { width: %1; height: %2; NavigatorView {} SnackBarLayer {} }")
                             .arg(width)
                             .arg(height)
                             .toUtf8()));
    }

    // Ties the check to the page that is on the navigator at the moment of the call, so the shell
    // has to be shown first.
    std::shared_ptr<UpdateDialogContext> pageContext() {
        return NavigatorUpdateDialogContext::current({navigator, snackBar, util});
    }

    // Checks over the page and waits for the dialog.
    base::Future<bool> checkAndShow() {
        // Uses EXPECT because GoogleTest's ASSERT macros return without a value and do not compile
        // in a function that returns one.
        base::Future<bool> checked = dialogManager.checkUpdate(pageContext());
        EXPECT_TRUE(test::runUntil([&] { return panel() != nullptr; }));
        return checked;
    }

    QQuickItem* panel() const { return bench.item(QStringLiteral("updateDialogPanel")); }
    // Null unless the top route is a dialog with this kind of controller, so it turns null as soon
    // as the dialog closes. Callers that poll it test the pointer first.
    UpdateDialogModel* model() const {
        const Route* top = navigator.top();
        return top && top->kind() == RouteKind::dialog ? qobject_cast<UpdateDialogModel*>(top->controller()) : nullptr;
    }
    // The press is sent to the window at the item's centre and not to the item itself, so a
    // disabled or covered button does not react, just as for a user.
    void click(const QString& objectName) {
        QQuickItem* target = bench.item(objectName);
        ASSERT_TRUE(target) << objectName.toStdString();
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(target));
    }
    // Asks the navigator and not the view, because the panel can still be there for a moment after
    // its route has gone.
    bool dialogShown() const { return navigator.top() && navigator.top()->kind() == RouteKind::dialog; }
    // Empty while the bar is hidden, so a message left from earlier is not mistaken for a new one.
    QString snackText() const { return snackBar.shown() ? snackBar.message() : QString(); }

    SnackBarMessenger snackBar{ShellScreenTest::clock};
};

TEST_F(UpdateDialogTest, OffersTheReleaseInA460WidePanelWithItsNotesAndLater) {
    offer(false);
    showShell();
    const base::Future<bool> checked = checkAndShow();
    // The panel's own y and height are passed back in, so what is checked is the width of 460 and
    // the centred x, (1280 - 460) / 2 = 410.
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("updateDialogPanel"),
                                  QRectF((1280 - 460) / 2.0, panel()->y(), 460, panel()->height())));
    // At most 85% of the window's height, here 612.
    EXPECT_LE(panel()->height(), 720 * 0.85);
    // The position is the logo's own, so this checks its size alone.
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("updateLogo"),
                                  QRectF(bench.item(QStringLiteral("updateLogo"))->mapToScene({0, 0}), QSizeF(55, 55))));
    EXPECT_TRUE(bench.hasText(QStringLiteral("updateTitle"), {.text = QStringLiteral("Update Available"), .weight = 700}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("updateVersion"), {.text = QStringLiteral("V 2.1.0")}));
    EXPECT_TRUE(bench.item(QStringLiteral("updateNotes"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("updateProgressBlock"))->isVisible());
    QQuickItem* later = bench.item(QStringLiteral("updateLaterButton"));
    QQuickItem* buttons = bench.item(QStringLiteral("updateButtons"));
    ASSERT_TRUE(later && buttons);
    EXPECT_TRUE(later->isVisible());
    // The gap of 12 is taken off first and "Later" gets a third of the rest, leaving two thirds
    // for the other button. A row 312 wide would give it 100.
    EXPECT_DOUBLE_EQ(later->width(), (buttons->width() - 12) / 3);
    bench.grab(QStringLiteral("offered"));

    // A tap on the barrier leaves it; "Later" closes it and the check ends with true.
    navigator.barrierClicked();
    EXPECT_TRUE(dialogShown());
    click(QStringLiteral("updateLaterButton"));
    ASSERT_TRUE(test::runUntilComplete(checked));
    EXPECT_TRUE(checked.result());
    EXPECT_FALSE(dialogShown());
}

TEST_F(UpdateDialogTest, NarrowWindowKeeps32OnEachSideAndNotesLessDialogShowsOnlyTitleAndButtons) {
    offer(false, "");
    showShell(500, 400);
    const base::Future<bool> checked = checkAndShow();
    // The window is too narrow for 460 and its margins: 500 - 2 * 32 = 436.
    EXPECT_DOUBLE_EQ(panel()->width(), 436);
    EXPECT_LE(panel()->height(), 400 * 0.85);
    EXPECT_FALSE(bench.item(QStringLiteral("updateNotes"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("updateProgressBlock"))->isVisible());
    QQuickItem* title = bench.item(QStringLiteral("updateTitleBlock"));
    QQuickItem* buttons = bench.item(QStringLiteral("updateButtons"));
    // The height is the padding of 24 above and below, the title, a gap of 16 and the buttons. Any
    // space still kept for the hidden notes or progress would break the sum.
    EXPECT_DOUBLE_EQ(panel()->height(), 24 + title->height() + 16 + buttons->height() + 24);
    bench.grab(QStringLiteral("no_notes"));
    // An optional release gives way to back, which also completes the check.
    navigator.back();
    ASSERT_TRUE(test::runUntilComplete(checked));
}

TEST_F(UpdateDialogTest, ForcedReleaseHasNoLaterAndRefusesEscAndBack) {
    offer(true);
    showShell();
    const base::Future<bool> checked = checkAndShow();
    EXPECT_FALSE(bench.item(QStringLiteral("updateLaterButton"))->isVisible());
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    // back() reports false when the route refuses it. Esc returns nothing to the test, so the
    // dialog still being shown afterwards covers both.
    EXPECT_FALSE(navigator.back());
    EXPECT_TRUE(dialogShown());
    bench.grab(QStringLiteral("forced"));
    EXPECT_FALSE(checked.isCompleted());

    // Only the update ends it: here with a refused signature, and the client goes on.
    serveInstaller("unsigned");
    click(QStringLiteral("updateNowButton"));
    ASSERT_TRUE(test::runUntilComplete(checked));
    EXPECT_EQ(snackText(), QStringLiteral("Download failed: Installation failed"));
    // The signature is refused before the launcher is reached, so nothing was started.
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/homePage"));
    bench.grab(QStringLiteral("forced_failed"));
}

TEST_F(UpdateDialogTest, DownloadShowsItsProgressThenTheSnackBarAndLogsNoMessageOnFailure) {
    offer(false);
    // Held after 1000 bytes, so the dialog stays in its downloading state while the test looks at
    // it.
    serveInstaller("publisher", 1000);
    showShell();
    const base::Future<bool> checked = checkAndShow();
    click(QStringLiteral("updateNowButton"));
    ASSERT_TRUE(test::runUntil([&] { return model() && model()->downloading(); }));
    EXPECT_TRUE(bench.item(QStringLiteral("updateProgressBlock"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("updateLaterButton"))->isVisible());
    // Compared with the model's text because the percentage depends on the fixture's size and on
    // how much has arrived.
    EXPECT_TRUE(bench.hasText(QStringLiteral("updatePercent"), {.text = model()->percentText()}));
    QQuickItem* now = bench.item(QStringLiteral("updateNowButton"));
    EXPECT_FALSE(now->isEnabled());
    EXPECT_EQ(model()->buttonText(), QStringLiteral("Downloading..."));
    bench.grab(QStringLiteral("downloading"));
    // Taps while downloading do nothing: still one download.
    click(QStringLiteral("updateNowButton"));
    // A second download would have brought a second request, and with it a second held reply.
    ASSERT_TRUE(test::runUntil([&] { return server.heldReplies() == 1; }));

    server.release();
    ASSERT_TRUE(test::runUntilComplete(checked));
    EXPECT_TRUE(checked.result());
    EXPECT_EQ(snackText(), QStringLiteral("Download completed. Please follow the installer prompts."));
    EXPECT_EQ(launcher.started.size(), 1u);
    EXPECT_TRUE(recordsTagged("[UpdateManager]").size() >= 1);
    bench.grab(QStringLiteral("completed"));
}

TEST_F(UpdateDialogTest, FailureRecordCarriesOnlyWhetherAMessageCameAndItsLength) {
    offer(false);
    serveInstaller("unsigned");
    showShell();
    const base::Future<bool> checked = checkAndShow();
    click(QStringLiteral("updateNowButton"));
    ASSERT_TRUE(test::runUntilComplete(checked));
    EXPECT_EQ(snackText(), QStringLiteral("Download failed: Installation failed"));
    std::vector<std::string> messages;
    for (const LoganRecord& record : recordsTagged("[UpdateManager]")) messages.push_back(record.message);
    // 19 is the length of "Installation failed": 12 letters, a space and 6 letters. The record
    // gives the length while the text itself goes to the snack bar.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Update failed. errorProvided=true errorLength=19"),
              messages.end());
    for (const std::string& message : messages) EXPECT_EQ(message.find("Installation failed"), std::string::npos);
}

TEST_F(UpdateDialogTest, CachedInstallerJumpsToTheEndWithoutARequest) {
    offer(false);
    showShell();
    // Built from the same folder, address and version as the update itself uses, so that the
    // service looks for its installer at this very path.
    const UpdateInstallerCache cache(std::filesystem::path(temp.path().toStdString()) / "lumvale" / "update",
                                     installerUrl(), std::string("2.1.0"));
    std::filesystem::create_directories(cache.installer().parent_path());
    const QByteArray bytes = fixtureBytes("publisher");
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // anything can read it.
    std::ofstream(cache.installer(), std::ios::binary).write(bytes.constData(), bytes.size());
    const base::Future<bool> checked = checkAndShow();
    std::vector<QString> percents;
    // The model is captured by value because model() gives null once the dialog is closed. As it
    // is also the context object, the connection ends with it.
    QObject::connect(model(), &UpdateDialogModel::progressChanged, model(),
                     [&, m = model()] { percents.push_back(m->percentText()); });
    click(QStringLiteral("updateNowButton"));
    ASSERT_TRUE(test::runUntilComplete(checked));
    // The bar starts at 0% and goes straight to the end, with no steps between, since nothing is
    // transferred.
    EXPECT_EQ(percents, (std::vector<QString>{QStringLiteral("0%"), QStringLiteral("100%")}));
    EXPECT_EQ(snackText(), QStringLiteral("Download completed. Please follow the installer prompts."));
    EXPECT_EQ(server.requests().size(), 1u);  // the manifest only
}

TEST_F(UpdateDialogTest, BackLeavesTheDownloadRunningAndASecondDialogIsRefusedWithoutMovingItsBar) {
    offer(false);
    serveInstaller("publisher", 1000);
    showShell();
    const base::Future<bool> first = checkAndShow();
    click(QStringLiteral("updateNowButton"));
    // Once the reply is held, the first download is certain to be running when its dialog is left.
    ASSERT_TRUE(test::runUntil([&] { return server.heldReplies() == 1; }));
    EXPECT_TRUE(navigator.back());
    ASSERT_TRUE(test::runUntilComplete(first));
    // checkAndShow waits for a panel to exist, so an old one still on screen would make it return
    // before the second dialog is there.
    ASSERT_TRUE(test::runUntil([&] { return panel() == nullptr; }));

    const base::Future<bool> second = checkAndShow();
    QPointer<UpdateDialogModel> secondModel = model();
    std::vector<QString> percents;
    QObject::connect(secondModel, &UpdateDialogModel::progressChanged, secondModel,
                     [&, m = secondModel.data()] { percents.push_back(m->percentText()); });
    click(QStringLiteral("updateNowButton"));
    ASSERT_TRUE(test::runUntilComplete(second));
    EXPECT_EQ(snackText(), QStringLiteral("Download failed: desktop_download_in_progress"));
    // The second bar was set to its start and never moved, so the first download's progress did
    // not reach it.
    EXPECT_EQ(percents, std::vector<QString>{QStringLiteral("0%")});

    // The first download ends and still starts its installer, with no dialog to close.
    snackBar.hide();
    server.release();
    ASSERT_TRUE(test::runUntil([&] { return launcher.started.size() == 1; }));
    // The bar was hidden just before the release, so it would be showing now if the first download
    // had reported its end there.
    EXPECT_FALSE(snackBar.shown());
}

TEST_F(UpdateDialogTest, PageGoneBeforeTheManifestShowsNothing) {
    offer(false);
    showShell();
    NewRoute page{.name = QStringLiteral("/aboutPage"), .view = viewUrl("Rectangle { color: \"white\" }")};
    page.controller = std::make_unique<QObject>();
    navigator.push(std::move(page));
    const base::Future<bool> checked = dialogManager.checkUpdate(pageContext());
    // Popped straight after the check began, before the test waits on the event loop for the
    // server's answer.
    navigator.pop();
    ASSERT_TRUE(test::runUntilComplete(checked));
    // False here, while the checks that did show a dialog end with true.
    EXPECT_FALSE(checked.result());
    EXPECT_FALSE(dialogShown());
}

TEST(UpdateDialogModelTest, PercentageRoundsTheFraction) {
    auto progress = std::make_shared<DesktopUpdateProgress>();
    struct : AppLanguageSetting {
        std::string languageSetting() const override { return "en"; }
    } english;
    // Returns the key in place of a text, so the expectations below name keys and need no
    // translation files.
    struct : TranslationPort {
        std::string translate(std::string_view key) const override { return std::string(key); }
        std::string translate(std::string_view key, const Params&) const override { return std::string(key); }
    } keys;
    UpdateUtil util(english, keys);
    UpdateDialogModel model(UpdateDialogRequest{.progress = progress}, util);
    EXPECT_FALSE(model.downloading());
    EXPECT_TRUE(model.laterVisible());
    progress->setValue(0.0);
    // A fraction of 0.0 already counts as downloading: the percentage appears and "Later" goes.
    // Before any value is set, the model is idle.
    EXPECT_EQ(model.percentText(), QStringLiteral("0%"));
    EXPECT_FALSE(model.laterVisible());
    progress->setValue(0.426);
    // 0.426 * 100 = 42.6, which rounds to 43; cutting off the decimals would give 42.
    EXPECT_EQ(model.percentText(), QStringLiteral("43%"));
    EXPECT_EQ(model.buttonText(), QStringLiteral("update_downloading"));
}

}  // namespace
}  // namespace lumvale
