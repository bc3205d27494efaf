// The scan page offscreen under the real navigator, with a scripted camera scanner, a
// fake file selector, the real picture analysis and the fake clock.
#include "app/common/langs/current_language.h"
#include "app/common/langs/qml_translations.h"
#include "app/common/langs/translation_library.h"
#include "app/pages/connection/join/scan_qrcode/qr_image_analysis_service.h"
#include "app/pages/connection/join/scan_qrcode/scan_qrcode_logic.h"
#include "app/provider/translation_library_port.h"
#include "app/routes/app_router.h"
#include "app/theme/app_theme.h"
#include "app/theme/base_color.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/base_button.h"
#include "app/widgets/info_bottom_sheet.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "app/widgets/theme/ox_app_toast.h"
#include "app/widgets/view_clock.h"
#include "base/async/fake_clock.h"
#include "engine/plugins/file_selector_plugin.h"
#include "ox_uikit/icon_fonts.h"
#include "ox_uikit/qml_singleton.h"
#include "ox_uikit/ui_button_styles.h"
#include "ox_uikit/ui_color.h"
#include "ox_uikit/ui_text_styles.h"
#include "qr_analysis/qr_barcode_decoder.h"
#include "qr_analysis/qr_code_writer.h"
#include "qr_analysis/qrcode_analysis_platform.h"
#include "tests/app/theme/fake_system_brightness.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/app/widgets/app_view_styles.h"
#include "tests/app/widgets/fake_lifecycle_source.h"
#include "tests/app/widgets/fake_permission_source.h"
#include "tests/app/widgets/scripted_camera_scanner.h"
#include "tests/support/page_slides.h"
#include "tests/support/run_loop.h"
#include "tests/support/screen_bench.h"
#include "tests/support/stepped_animations.h"
#include "tests/support/source_paths.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace lumvale {
namespace {

using test::qr;
using test::ScriptedCameraScanner;

// The file selector the user answers in the test.
class FakeFileSelector final : public engine::FileSelectorPlugin {
public:
    // Each call records the accepted types in `asked` and returns the future of a new completer,
    // which replaces one still held. The future stays open until the test calls choose(), so the
    // page can be examined while its request is unanswered.
    base::Future<std::optional<std::string>> openFile(std::vector<engine::FileTypeGroup> acceptedTypes) override {
        asked.push_back(std::move(acceptedTypes));
        pending.emplace();
        return pending->future();
    }
    // Answers the open request: a path stands for a picked file, nullopt for none. The completer
    // is dropped afterwards, so `pending` has a value only between openFile() and choose(); the
    // tests wait for that before they answer.
    void choose(std::optional<std::string> path) {
        ASSERT_TRUE(pending);
        pending->complete(std::move(path));
        pending.reset();
    }

    std::vector<std::vector<engine::FileTypeGroup>> asked;
    std::optional<base::Completer<std::optional<std::string>>> pending;
};

// Builds the page's surroundings from members, so that a test calls openScanning(), or show() and
// open() when it needs other arguments. The test then plays the camera through `script`, the
// picker through fileSelector and time through advance(). Posted work, drawn frames and slides do
// not move by themselves: settle(), drawFrame() and finishSlide() each push one of them, and an
// expectation needs the right one before it.
class ScanQrcodePageTest : public testing::Test, protected AppViewStyles {
protected:
    ScanQrcodePageTest() {
        // The tests compare English wording, so the language is fixed first. Both permissions
        // start out granted at once; a test that needs another answer changes answerAtOnce before
        // the page asks.
        language.setLanguage(u"en");
        navigator.addObserver(toast);
        camera.answerAtOnce = PermissionStatus::granted;
        photos.answerAtOnce = PermissionStatus::granted;
    }
    ~ScanQrcodePageTest() override {
        // The views go before the objects they draw.
        bench.window().setVisible(false);
    }

    // The navigator's view with the toast layer above it.
    void show(QSize size = QSize(1280, 720)) {
        bench.window().resize(size);
        loadIconFonts(test::iconFontDir());
        QQmlEngine& engine = bench.engine();
        // The singletons are provided before bench.load(), because the QML created there can use
        // them from its first bindings on.
        provideStyles(engine);
        provideQmlSingleton(engine, navigator);
        provideQmlSingleton(engine, toast);
        provideQmlSingleton(engine, language);
        provideQmlSingleton(engine, viewClock);
        provideQmlSingleton(engine, permissions);
        provideQmlSingleton(engine, lifecycle);
        ASSERT_TRUE(bench.load(QStringLiteral("import QtQuick\nimport OxUiKit\nimport Lumvale\n"
                                              "Item { width: %1; height: %2; NavigatorView {} }")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .toUtf8()));
    }
    // A plain page below, then the scan page, its slide ended.
    void open(const QVariant& arguments = {}) {
        (void)navigator.push(NewRoute{.name = QStringLiteral("/below")});
        // Taken before the scan page is pushed, so a toast raised while the page is still opening
        // also counts in toasts().
        toastsBefore = toast.notificationId();
        // The future completes when the page closes and carries what it returns: an access code,
        // or a null QVariant after the back button.
        result = router.push(QStringLiteral("/scanQrcodePage"), arguments);
        finishSlide();
    }
    // Opens the page with the camera granted and its scanner running.
    void openScanning() {
        show();
        open();
        // `live` stays null until the page has created its scanner, so the wait must come before
        // running() is reported through it. The frame drawn afterwards lets the view show the
        // running state before a test taps or grabs.
        ASSERT_TRUE(test::runUntil([&] { return script->live != nullptr; }));
        script->live->running();
        drawFrame();
    }
    // Finds the page's own logic through the navigator instead of keeping a pointer, because the
    // router's factory hands the object over as a unique_ptr. The cast gives null for an object of
    // another type, so use the result only while the page is open.
    ScanQrcodeLogic* logic() const {
        return qobject_cast<ScanQrcodeLogic*>(navigator.findController(QString::fromLatin1(ScanQrcodeLogic::kRegistration)));
    }
    // Needs a live scanner, so call it only after openScanning().
    ScriptedCameraScanner& scanner() { return *script->live; }

    // Steps the animations, the clock standing still, until the pages' slides have ended:
    // until then the page stack takes no taps.
    void finishSlide() {
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));
        drawFrame();
    }
    void drawFrame() {
        // The flag is shared with the callback: if the wait gives up first, a frame drawn later
        // still writes to valid memory and not to a dead stack variable.
        const auto drawn = std::make_shared<bool>(false);
        runAfterNextFrame(&bench.window(), [drawn] { *drawn = true; });
        ASSERT_TRUE(test::runUntil([&] { return *drawn; }));
    }
    // Runs the posted work with the clock standing still.
    static void settle() {
        // Only posted events are delivered, in a few rounds so that a chain of continuations can
        // finish. Nothing that waits on the fake clock becomes due here.
        for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents();
    }
    void advance(int ms) {
        // The clock moves first, then the posted work runs, so that a continuation queued by a
        // wait that has just ended is done before the test looks.
        clock->advance(base::Duration(ms));
        settle();
    }
    QQuickItem* shown(const QString& name) const { return bench.shownItem(name); }
    void tap(const QString& name) {
        QQuickItem* target = shown(name);
        ASSERT_TRUE(target) << name.toStdString();
        bench.tap(target);
    }
    QRectF sceneRect(const QString& name) const {
        QQuickItem* item = bench.item(name);
        // A missing item gives an empty rectangle, so a comparison fails instead of dereferencing
        // null.
        return item ? QRectF(item->mapToScene(QPointF(0, 0)), item->size()) : QRectF();
    }
    bool closed() const { return result.isCompleted(); }
    // The notifications shown since the page opened.
    int toasts() const { return toast.notificationId() - toastsBefore; }
    // A picture file holding the QR code of `text`, on a white margin.
    QString qrFile(const QString& text) {
        // The code is drawn 300 wide at (50, 50) in a 400 square, which leaves 50 white pixels on
        // each side. The text also becomes the file name, so it must hold only characters that a
        // file name allows.
        QImage picture(400, 400, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.drawImage(QPoint(50, 50), writeQrCode(text, 300));
        // The painter has to let go of the picture before it is saved.
        painter.end();
        const QString path = files.filePath(text + QStringLiteral(".png"));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a QString.
        EXPECT_TRUE(picture.save(path));
        return path;
    }

    // The order of the members matters: each one is declared after those it takes by reference,
    // and destruction runs backwards. The clock therefore comes first and outlives everything that
    // was given it, while the navigator goes before the bench, which is why the destructor hides
    // the window.
    base::ScopedFakeClock clock;
    test::SteppedAnimations animations;
    CurrentLanguage language;
    TranslationLibrary texts{language};
    TranslationLibraryPort textPort{texts};
    test::ScreenBench bench{QSize(1280, 720)};
    QmlTranslations translations{bench.engine(), texts, language};
    AppNavigator navigator;
    AppToast toast{*clock, texts};
    ViewClock viewClock{*clock};
    OxAlertDialog alerts{navigator, *clock};
    InfoBottomSheet helpSheets{navigator};
    FakePermissionSource camera;
    FakePermissionSource photos;
    PermissionUtil permissions{camera, photos};
    FakeLifecycleSource lifecycleSource;
    AppLifecycle lifecycle{lifecycleSource};
    FakeFileSelector fileSelector;
    ZxingQrBarcodeDecoder barcodeDecoder;
    ZxingQrcodeAnalysis analysis;
    QrImageAnalysisService analysisService{barcodeDecoder, analysis, *clock};
    // The page reaches the analysis through this function at the moment of each call, so a test
    // can replace it to make the analysis fail. By default it runs the real service.
    std::function<base::Future<std::optional<QString>>(const QString&)> analyze = [this](const QString& path) {
        return analysisService.analyze(path);
    };
    int settingsOpened = 0;
    // Shared between the test and the scanners made by the factory. It records calls, the scan
    // window and the release, and can still be read after the scanner itself has gone.
    std::shared_ptr<ScriptedCameraScanner::Script> script = std::make_shared<ScriptedCameraScanner::Script>();
    AppRouter router{navigator,
                     {{QString::fromLatin1(ScanQrcodeLogic::kRegistration),
                       [this](const QVariant& arguments) {
                           return std::make_unique<ScanQrcodeLogic>(
                               ScanQrcodeServices{
                                   .navigator = navigator,
                                   .toasts = toast,
                                   .alerts = alerts,
                                   .helpSheet = helpSheets,
                                   .texts = textPort,
                                   .clock = *clock,
                                   .permissions = permissions,
                                   .lifecycle = lifecycle,
                                   .fileSelector = &fileSelector,
                                   .analyzeImage = [this](const QString& path) { return analyze(path); },
                                   .createScanner = ScriptedCameraScanner::factory(script),
                                   .afterNextFrame =
                                       [this](std::function<void()> task) {
                                           // Work that the page puts off until the next frame runs
                                           // only when the bench's window draws one.
                                           runAfterNextFrame(&bench.window(), std::move(task));
                                       },
                                   .openSettings = [this] { ++settingsOpened; },
                               },
                               arguments);
                       }}},
                     [] { return 1280.0; }};
    base::Future<QVariant> result;
    int toastsBefore = 0;
    QTemporaryDir files;
};

TEST(ScanQrcodeLayoutTest, ScanAreaFollowsTheScreenWidth) {
    // The step lies just above 390: that width still gets 252, while 391 gets 286. The narrowest
    // case, 320, drops to 248.
    const std::vector<std::pair<double, double>> cases{{1280, 286}, {390, 252}, {391, 286}, {360, 252}, {320, 248}};
    for (const auto& [width, side] : cases) EXPECT_EQ(ScanQrcodeLogic::scanAreaFor(width), side) << width;
    // 100.8 is 14 % of 720. At a height of 400 the same share would be only 56, and the expected
    // 78 shows that the top inset of 10 then decides.
    EXPECT_DOUBLE_EQ(ScanQrcodeLogic::headerTopFor(0, 720), 100.8);
    EXPECT_DOUBLE_EQ(ScanQrcodeLogic::headerTopFor(10, 400), 78);
    EXPECT_DOUBLE_EQ(ScanQrcodeLogic::bottomActionsOffsetFor(0, 720), 79.2);
    // 11 % of 400 is 44, so the inset wins: 40 + 48 = 88.
    EXPECT_DOUBLE_EQ(ScanQrcodeLogic::bottomActionsOffsetFor(40, 400), 88);
}

TEST_F(ScanQrcodePageTest, ScannerPageLayout) {
    openScanning();
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("scanBackButton"), QRectF(20, 12, 32, 32)));
    EXPECT_DOUBLE_EQ(sceneRect(QStringLiteral("scanHeader")).top(), 100.8);
    EXPECT_NEAR(sceneRect(QStringLiteral("scanHeader")).center().x(), 640, 0.5);
    EXPECT_TRUE(bench.hasText(QStringLiteral("scanHeaderText"),
                              {.text = QStringLiteral("Scan QR code on Vex Dongle"), .pixelSize = 15,
                               .weight = QFont::Medium, .color = 0xFFFFFFFF}));
    // The action row's bottom lies max(bottom + 48, 11 % of 720) = 79.2 above the bottom.
    EXPECT_DOUBLE_EQ(sceneRect(QStringLiteral("scanActionRow")).bottom(), 720 - 79.2);
    for (const QString& button : {QStringLiteral("scanAlbumButton"), QStringLiteral("scanFlashlightButton")}) {
        EXPECT_EQ(sceneRect(button + QStringLiteral("Circle")).size(), QSizeF(60, 60)) << button.toStdString();
        EXPECT_EQ(sceneRect(button).width(), 110);
    }
    EXPECT_TRUE(bench.hasText(QStringLiteral("scanAlbumButtonLabel"),
                              {.text = QStringLiteral("Album"), .pixelSize = 14, .color = 0xFFFFFFFF}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("scanFlashlightButtonLabel"), {.text = QStringLiteral("Flashlight")}));
    // Spaced evenly: three equal gaps.
    const double gap = (1280 - 220) / 3.0;
    EXPECT_DOUBLE_EQ(sceneRect(QStringLiteral("scanAlbumButton")).left(), gap);
    EXPECT_DOUBLE_EQ(sceneRect(QStringLiteral("scanFlashlightButton")).left(), 2 * gap + 110);
    // The scanner's window: 286 square, its centre 32 above the page's centre.
    EXPECT_EQ(script->scanWindow, QRectF(497, 185, 286, 286));
    bench.grab(QStringLiteral("scanning"));
}

TEST_F(ScanQrcodePageTest, OverlayDarkensOutsideTheWindowAndMarksItsCorners) {
    openScanning();
    // The scanner's picture made white, so that the overlay's shade can be read.
    QQuickItem* picture = bench.item(QStringLiteral("qrScannerPicture"));
    ASSERT_TRUE(picture);
    picture->setProperty("color", QColor(Qt::white));
    QQuickItem* shade = bench.item(QStringLiteral("scanShade"));
    ASSERT_TRUE(shade);
    // The shade item is hidden so that the grab holds only the picture and the overlay under test.
    shade->setVisible(false);
    const QImage grab = bench.grab(QStringLiteral("overlay"));
    // Outside the window: black at 50 % over white; inside: the picture itself.
    const QRgb half = grab.pixel(150, 400);
    EXPECT_EQ(qAlpha(half), 255);
    EXPECT_NEAR(qRed(half), 128, 1);
    EXPECT_EQ(qRed(half), qGreen(half));
    EXPECT_EQ(qRed(half), qBlue(half));
    EXPECT_TRUE(bench.hasPixel(grab, QPoint(640, 328), 0xFFFFFFFF));
    // The top-left mark: along the top edge (y 185, 5 wide) from x 497 for 38.
    EXPECT_TRUE(bench.hasPixel(grab, QPoint(497 + 30, 185), 0xFF6C82FF));
    EXPECT_TRUE(bench.hasPixel(grab, QPoint(497 + 36, 185), 0xFF6C82FF));
    EXPECT_TRUE(bench.hasPixel(grab, QPoint(497 + 30, 183), 0xFF6C82FF));
    EXPECT_TRUE(bench.hasPixel(grab, QPoint(497 + 30, 186), 0xFF6C82FF));
    EXPECT_TRUE(bench.hasPixel(grab, QPoint(497 + 30, 189), 0xFFFFFFFF));
    EXPECT_NE(grab.pixel(497 + 40, 185), 0xFF6C82FFu);
    // The bottom-right mark, along the right edge.
    EXPECT_TRUE(bench.hasPixel(grab, QPoint(783, 471 - 30), 0xFF6C82FF));
}

TEST_F(ScanQrcodePageTest, TorchActiveLookDiffersAndATorchErrorKeepsIt) {
    openScanning();
    const QImage idle = bench.grab(QStringLiteral("torchIdle"));
    // 22 below the centre is still inside the circle of radius 30 but away from its middle, so the
    // comparison reads the button's fill.
    const QPoint inside = test::ScreenBench::centreOf(bench.item(QStringLiteral("scanFlashlightButtonCircle"))) + QPoint(0, 22);
    tap(QStringLiteral("scanFlashlightButtonCircle"));
    ASSERT_TRUE(test::runUntil([&] { return logic()->torchOn(); }));
    EXPECT_EQ(script->calls.count(QStringLiteral("toggleTorch")), 1);
    drawFrame();
    const QImage active = bench.grab(QStringLiteral("torchActive"));
    EXPECT_NE(idle.pixel(inside), active.pixel(inside));

    // From here on the scripted scanner fails this call. The torch state must stay as it was, on,
    // and the failure must show up only as an error record in the log.
    script->failing << QStringLiteral("toggleTorch");
    logan_test::LoganCapture capture;
    tap(QStringLiteral("scanFlashlightButtonCircle"));
    ASSERT_TRUE(test::runUntil([&] { return script->calls.count(QStringLiteral("toggleTorch")) == 2; }));
    settle();
    EXPECT_TRUE(logic()->torchOn());
    ASSERT_TRUE(test::runUntil([&] {
        return std::any_of(capture.records.begin(), capture.records.end(), [](const LoganRecord& record) {
            return record.message.starts_with("toggle flashlight errorType=") && record.type == LoganLogType::error;
        });
    }));
}

TEST_F(ScanQrcodePageTest, TwoValidCodesCloseThePageWithTheFirstAfterThreeHundredMs) {
    openScanning();
    logan_test::LoganCapture capture;
    scanner().detect({qr("abcd-efgh")});
    // The first code has already stopped the flow, so this one may only leave the "ignored" line
    // and must not change the result.
    scanner().detect({qr("IJKLMNOP")});
    settle();
    EXPECT_EQ(script->calls.last(), QStringLiteral("pause"));
    // The clock stands still during settle(), so the wait counts from here: at 299 ms the page is
    // still open, and one more millisecond closes it.
    advance(299);
    EXPECT_FALSE(closed());
    advance(1);
    ASSERT_TRUE(test::runUntilComplete(result));
    EXPECT_EQ(result.result(), QVariant(QStringLiteral("ABCDEFGH")));
    settle();
    const std::vector<std::string> lines = capture.messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ScanQrcode: ignored because scan flow is stopped"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ScanQrcode: live access code parsed -> return to hub"), lines.end());
    // The page's lines reach the file; the view's never do.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("UIQRView:");
    }));
}

TEST_F(ScanQrcodePageTest, InvalidCodeToastsAtEachReport) {
    openScanning();
    scanner().detect({qr("ABCD1234")});
    settle();
    EXPECT_EQ(toasts(), 1);
    EXPECT_TRUE(toast.message().startsWith(QStringLiteral("Invalid access code"))) << toast.message().toStdString();
    // Held in front of the camera: the cooldown lets it through again after 2 s.
    advance(1000);
    scanner().detect({qr("ABCD1234")});
    settle();
    EXPECT_EQ(toasts(), 1);
    advance(1000);
    scanner().detect({qr("ABCD1234")});
    settle();
    EXPECT_EQ(toasts(), 2);
    EXPECT_FALSE(closed());
    EXPECT_FALSE(logic()->stopped());
}

TEST_F(ScanQrcodePageTest, PickedPictureWithACodeKeepsTheOverlayUntilThePageCloses) {
    openScanning();
    tap(QStringLiteral("scanAlbumButtonCircle"));
    ASSERT_TRUE(test::runUntil([&] { return fileSelector.pending.has_value(); }));
    EXPECT_EQ(fileSelector.asked.front().front().extensions.front(), "png");
    // The scanner is paused as soon as the picker is asked for, not when a picture comes back.
    EXPECT_EQ(script->calls.last(), QStringLiteral("pause"));
    fileSelector.choose(qrFile(QStringLiteral("QRST-UVWX")).toStdString());
    ASSERT_TRUE(test::runUntil([&] { return logic()->analyzingGallery(); }));
    drawFrame();
    EXPECT_TRUE(bench.hasText(QStringLiteral("scanAnalyzingText"), {.text = QStringLiteral("Recognizing QR code..."),
                                                                     .pixelSize = 15,
                                                                     .weight = QFont::Medium,
                                                                     .color = 0xFFFFFFFF}));
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("scanAlbumButton"))->opacity(), 0.45);
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("scanFlashlightButton"))->opacity(), 0.45);
    bench.grab(QStringLiteral("analysing"));
    // The overlay takes the back button's tap.
    tap(QStringLiteral("scanBackButton"));
    ASSERT_TRUE(test::runUntil([&] { return logic()->stopped(); }));
    // The pause completes on the next turn; then the 300 ms wait runs on the clock.
    settle();
    EXPECT_TRUE(bench.item(QStringLiteral("scanAnalyzingOverlay"))->isVisible());
    advance(299);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(bench.item(QStringLiteral("scanAnalyzingOverlay"))->isVisible());
    advance(1);
    ASSERT_TRUE(test::runUntilComplete(result));
    EXPECT_EQ(result.result(), QVariant(QStringLiteral("QRSTUVWX")));
    // The only start is the one from opening: after a picture with a code the scanner must not be
    // resumed while the page waits to close.
    EXPECT_EQ(script->calls.count(QStringLiteral("start")), 1) << script->calls.join(',').toStdString();
}

TEST_F(ScanQrcodePageTest, NoPicturePickedResumesTheScanner) {
    openScanning();
    tap(QStringLiteral("scanAlbumButtonCircle"));
    ASSERT_TRUE(test::runUntil([&] { return fileSelector.pending.has_value(); }));
    fileSelector.choose(std::nullopt);
    // The last call was the pause made for the picker, so a start at the end of the list proves
    // that the scanner was resumed.
    ASSERT_TRUE(test::runUntil([&] { return script->calls.last() == QStringLiteral("start"); }));
    EXPECT_EQ(toasts(), 0);
    EXPECT_FALSE(logic()->analyzingGallery());
}

TEST_F(ScanQrcodePageTest, DecodingErrorToastsAndScanningGoesOn) {
    // Replaces the analysis with a future that has already failed. The stub ignores its path, so
    // the file named below need not exist.
    analyze = [](const QString&) {
        return base::Future<std::optional<QString>>::error(std::make_exception_ptr(std::runtime_error("decoder")));
    };
    openScanning();
    tap(QStringLiteral("scanAlbumButtonCircle"));
    ASSERT_TRUE(test::runUntil([&] { return fileSelector.pending.has_value(); }));
    fileSelector.choose("/nowhere/picture.png");
    ASSERT_TRUE(test::runUntil([&] { return toasts() == 1; }));
    EXPECT_TRUE(toast.message().startsWith(QStringLiteral("Invalid access code"))) << toast.message().toStdString();
    // Waits for both the end of the analysis and the restart, because a code reported before then
    // would not show that scanning had recovered.
    ASSERT_TRUE(test::runUntil([&] { return !logic()->analyzingGallery() && script->calls.last() == "start"; }));
    // Scanning goes on.
    scanner().detect({qr("ABCDEFGH")});
    settle();
    advance(300);
    ASSERT_TRUE(test::runUntilComplete(result));
    EXPECT_EQ(result.result(), QVariant(QStringLiteral("ABCDEFGH")));
}

TEST_F(ScanQrcodePageTest, RefusedPhotosAskForSettings) {
    photos.answerAtOnce = PermissionStatus::denied;
    openScanning();
    tap(QStringLiteral("scanAlbumButtonCircle"));
    QQuickItem* title = shown(QStringLiteral("title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Photos Permission Required"));
    // The photos permission is asked twice, first with false and then with true, and only after
    // the second refusal does the alert appear. The picker must not have been opened by then.
    EXPECT_EQ(photos.asked, (std::vector<bool>{false, true}));
    EXPECT_TRUE(fileSelector.asked.empty());
    // The alert's wait ends before the test's objects go.
    alerts.dismiss();
    settle();
}

TEST_F(ScanQrcodePageTest, BackGivesNoResult) {
    openScanning();
    tap(QStringLiteral("scanBackButton"));
    ASSERT_TRUE(test::runUntilComplete(result));
    // A null value is how the caller tells leaving the page from a scanned code.
    EXPECT_TRUE(result.result().isNull());
    // The page's view goes once its slide out has ended, releasing the scanner.
    finishSlide();
    settle();
    EXPECT_TRUE(test::runUntil([&] { return script->released; }));
}

TEST_F(ScanQrcodePageTest, HelpSheetShowsItsTitlePictureAndButton) {
    openScanning();
    tap(QStringLiteral("scanHelpButton"));
    QQuickItem* title = shown(QStringLiteral("infoTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Where is the Access Code"));
    QQuickItem* image = shown(QStringLiteral("infoImage"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->property("source").toUrl(), QUrl(QStringLiteral("qrc:/asset/svg/device_access_code.svg")));
    // The sheet's button reads what its route's model holds.
    ASSERT_TRUE(navigator.top() && navigator.top()->controller());
    EXPECT_EQ(navigator.top()->controller()->property("buttonText").toString(), QStringLiteral("Got it!"));
    finishSlide();
    bench.grab(QStringLiteral("help"));
    // The sheet's wait ends before the test's objects go.
    navigator.pop();
    settle();
}

TEST_F(ScanQrcodePageTest, EnableViewWithoutAPromptWhenNotAskedToRequest) {
    // Without an automatic answer the camera request stays open, which keeps the page in its
    // waiting state until answer() is called.
    camera.answerAtOnce.reset();
    show();
    open(QVariantMap{{QStringLiteral("shouldRequest"), false}});
    ASSERT_TRUE(shown(QStringLiteral("scanPermissionSpinner")));
    bench.grab(QStringLiteral("waiting"));
    ASSERT_TRUE(test::runUntil([&] { return camera.pending() == 1; }));
    camera.answer(PermissionStatus::denied);
    ASSERT_TRUE(shown(QStringLiteral("scanEnableView")));
    // A single entry of false shows that the refusal was not followed by a second ask, unlike the
    // photos case, and no scanner may have been created.
    EXPECT_EQ(camera.asked, std::vector<bool>{false});
    EXPECT_EQ(script->live, nullptr);
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("scanEnableCircle"), QRectF(580, 160, 120, 120)));
    const QString tip = bench.item(QStringLiteral("scanEnableTip"))->property("text").toString();
    // Either form passes: the bold part may start with the word itself or with a blank before it.
    EXPECT_TRUE(tip.contains(QStringLiteral("font-weight:700;\">Camera")) ||
                tip.contains(QStringLiteral("font-weight:700;\"> Camera"))) << tip.toStdString();
    EXPECT_FALSE(bench.item(QStringLiteral("scanHeader"))->isVisible());
    drawFrame();
    bench.grab(QStringLiteral("enable"));
    tap(QStringLiteral("scanGoSettings"));
    ASSERT_TRUE(test::runUntil([&] { return settingsOpened == 1; }));
}

}  // namespace
}  // namespace lumvale
