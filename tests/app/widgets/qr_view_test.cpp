/*
 * Drives the camera QR view with a scripted scanner, a fake clock and a fake lifecycle source, so
 * no camera or real waiting is involved. A test moves the scanner through its states or feeds it
 * batches of codes, then checks what came out of the view's callbacks and which operations the
 * view asked of the scanner. The script object is shared by test and scanner and carries those
 * calls, zooms and settings. Posted work runs only when a test settles the event queue, and the
 * cooldown moves only when the clock is advanced. The remaining tests cover the zoom formula and
 * the format names.
 */
#include "app/widgets/qr_view.h"

#include "base/async/fake_clock.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/app/widgets/fake_lifecycle_source.h"
#include "tests/app/widgets/scripted_camera_scanner.h"
#include "tests/support/run_loop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumvale;
using test::qr;
using test::ScriptedCameraScanner;

namespace {

// The view is declared last and built in the constructor body, when the clock, the lifecycle, the
// script and the lists its callbacks write to are ready. It is also reset first in the destructor,
// so nothing it uses disappears before it does.
class CameraScannerQRViewTest : public testing::Test {
protected:
    CameraScannerQRViewTest() {
        view = std::make_unique<CameraScannerQRView>(
            UIQRView{
                .onScanned = [this](const ScannedBarcode& barcode) { scanned.push_back(barcode); },
                .onPermissionChanged = [this](bool granted) { permissions.push_back(granted); },
                .onControllerAttached = [this](const UIQRViewController& attached) { controller = attached; },
                .scanArea = 286,
            },
            ScriptedCameraScanner::factory(script), lifecycle, clock);
    }
    ~CameraScannerQRViewTest() override {
        // The release and the operations' listeners run on the next turn.
        view.reset();
        settle();
    }

    // Dereferences the live scanner without a check, so call it only while the view has one.
    ScriptedCameraScanner& scanner() { return *script->live; }
    // Runs the posted work (scanner operations, log records) with the clock standing still.
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents();
    }
    QStringList scannedTexts() const {
        QStringList texts;
        for (const ScannedBarcode& barcode : scanned) texts << barcode.code.value_or(QStringLiteral("<none>"));
        return texts;
    }

    base::FakeClock clock;
    FakeLifecycleSource lifecycleSource;
    AppLifecycle lifecycle{lifecycleSource};
    // Shared ownership lets a test read the script after the view has been destroyed, as the
    // release test does.
    std::shared_ptr<ScriptedCameraScanner::Script> script = std::make_shared<ScriptedCameraScanner::Script>();
    std::vector<ScannedBarcode> scanned;
    std::vector<bool> permissions;
    std::optional<UIQRViewController> controller;
    std::unique_ptr<CameraScannerQRView> view;
};

TEST_F(CameraScannerQRViewTest, MakesItsScannerForQrCodesAndHandsOverItsController) {
    const CameraScannerSettings& settings = script->settings;
    EXPECT_TRUE(settings.qrCodesOnly);
    EXPECT_EQ(settings.detectionTimeout, std::chrono::milliseconds(200));
    EXPECT_TRUE(settings.backCamera);
    EXPECT_FALSE(settings.torchEnabled || settings.returnImage || settings.invertImage || settings.autoZoom);
    // The start is recorded without settling first, so it is requested while the view is being
    // constructed. The controller is handed over by then as well.
    EXPECT_EQ(script->calls, QStringList{QStringLiteral("start")});
    ASSERT_TRUE(controller);

    // The controller's three operations are the scanner's toggle-torch, pause and start.
    script->calls.clear();
    (void)controller->toggleTorch();
    (void)controller->pauseScanner();
    (void)controller->resumeScanner();
    EXPECT_EQ(script->calls, (QStringList{"toggleTorch", "pause", "start"}));
}

// The two seconds run from the last report, not from the last sighting. If each batch restarted
// them, a code held in front of the camera would never be reported again.
TEST_F(CameraScannerQRViewTest, SameCodeInEveryBatchIsReportedAgainOnlyTwoSecondsAfterItsLastReport) {
    scanner().running();
    // A batch every 300 ms for 5 s: reports at 0, then at the first batch 2 s or more later.
    std::vector<int> reportedAt;
    for (int at = 0; at <= 5000; at += 300) {
        const std::size_t before = scanned.size();
        scanner().detect({qr("ABCDEFGH")});
        if (scanned.size() > before) reportedAt.push_back(at);
        clock.advance(std::chrono::milliseconds(300));
    }
    // Batches fall on multiples of 300 ms. The first one at or after 2000 is 2100, and the first
    // at or after 2100 + 2000 = 4100 is 4200.
    EXPECT_EQ(reportedAt, (std::vector<int>{0, 2100, 4200}));
}

// Only the last reported signature, text plus format, is held back. The four detections come at 0,
// 500, 1000 and 1500 ms, all inside one cooldown, and all are reported.
TEST_F(CameraScannerQRViewTest, AnotherCodeOrFormatIsReportedAtOnce) {
    scanner().running();
    scanner().detect({qr("AAAAAAAA")});
    clock.advance(std::chrono::milliseconds(500));
    scanner().detect({qr("BBBBBBBB")});
    clock.advance(std::chrono::milliseconds(500));
    // The last emitted signature is B, so A passes again within 2 s of its first report.
    scanner().detect({qr("AAAAAAAA")});
    clock.advance(std::chrono::milliseconds(500));
    // The same text in another symbology is another signature.
    scanner().detect({{QStringLiteral("AAAAAAAA"), CameraBarcodeFormat::dataMatrix}});
    EXPECT_EQ(scannedTexts(), (QStringList{"AAAAAAAA", "BBBBBBBB", "AAAAAAAA", "AAAAAAAA"}));
    EXPECT_EQ(scanned.back().format, ScannedBarcodeFormat::dataMatrix);
}

TEST_F(CameraScannerQRViewTest, BatchReportsAtMostOneCodeAndSkipsRepeats) {
    scanner().running();
    // The batch ends at its first report, so B is dropped here and not queued for later.
    scanner().detect({qr("AAAAAAAA"), qr("BBBBBBBB")});
    EXPECT_EQ(scannedTexts(), QStringList{"AAAAAAAA"});
    // The repeat is ignored, and the new code behind it is reported.
    scanner().detect({qr("AAAAAAAA"), qr("CCCCCCCC")});
    EXPECT_EQ(scannedTexts(), (QStringList{"AAAAAAAA", "CCCCCCCC"}));
    // A code without text is reported too (the page decides), once.
    scanner().detect({{std::nullopt, CameraBarcodeFormat::qrCode}, {std::nullopt, CameraBarcodeFormat::qrCode}});
    EXPECT_EQ(scannedTexts(), (QStringList{"AAAAAAAA", "CCCCCCCC", "<none>"}));
}

TEST_F(CameraScannerQRViewTest, PermissionIsFalseWhileStartingThenTrueOnceRunning) {
    scanner().moveTo({});
    scanner().starting();
    scanner().running();
    scanner().moveTo({.isInitialized = true, .isRunning = true, .torch = CameraTorchState::on});
    // Four state changes give two callbacks, because a value is passed on only when it differs
    // from the one before; the torch change leaves it true.
    EXPECT_EQ(permissions, (std::vector<bool>{false, true}));
}

TEST_F(CameraScannerQRViewTest, PermissionDeniedStartStaysFalseAndReportsNothingMore) {
    scanner().starting();
    // The scanner counts as initialized here, yet the permission must not turn true, because the
    // state carries the denial.
    scanner().moveTo({.isInitialized = true,
                      .error = CameraScannerError{CameraScannerErrorCode::permissionDenied, QStringLiteral("denied")}});
    EXPECT_EQ(permissions, std::vector<bool>{false});
    EXPECT_TRUE(view->hasError());

    // A scanner refused the camera is left alone by the lifecycle.
    script->calls.clear();
    lifecycleSource.set(/*shown=*/false, /*active=*/false);
    lifecycleSource.set(/*shown=*/true, /*active=*/true);
    EXPECT_TRUE(script->calls.isEmpty()) << script->calls.join(',').toStdString();
}

TEST_F(CameraScannerQRViewTest, LifecyclePausesAndResumesAUsableScanner) {
    scanner().running();
    script->calls.clear();
    // Hiding the window passes through inactive, hidden and paused.
    lifecycleSource.set(/*shown=*/false, /*active=*/false);
    // One call for each state passed through, in that order: stop, then pause twice.
    EXPECT_EQ(script->calls, (QStringList{"stop", "pause", "pause"}));
    script->calls.clear();
    lifecycleSource.set(/*shown=*/true, /*active=*/true);
    EXPECT_EQ(script->calls.last(), QStringLiteral("start"));
}

TEST_F(CameraScannerQRViewTest, PinchZoomsOnlyWithTwoFingersOnARunningScanner) {
    // Not running yet: nothing changes.
    view->pinchStarted();
    view->pinchUpdated(2, 2.0);
    view->pinchFinished();
    EXPECT_TRUE(script->zooms.empty());

    scanner().running();
    view->pinchStarted();
    view->pinchUpdated(1, 2.0);
    EXPECT_TRUE(script->zooms.empty());
    // The gesture starts at zoom 0, and the target is start + (scale - 1) * 0.5, so a scale of 2.0
    // gives 0.5.
    view->pinchUpdated(2, 2.0);
    // A change under 0.005 is not sent to the camera.
    view->pinchUpdated(2, 2.008);
    // The step before, 2.008, gives 0.504, only 0.004 from the last zoom sent, and is dropped.
    // This one gives 0.51, which is 0.01 away and is sent.
    view->pinchUpdated(2, 2.02);
    view->pinchFinished();
    EXPECT_EQ(script->zooms, (std::vector<double>{0.5, 0.51}));

    // The next gesture starts from the current zoom.
    view->pinchStarted();
    // Starts from 0.51, and a scale of 0.5 takes away 0.25, leaving 0.26.
    view->pinchUpdated(2, 0.5);
    view->pinchFinished();
    EXPECT_DOUBLE_EQ(script->zooms.back(), 0.26);
    EXPECT_DOUBLE_EQ(view->zoom(), 0.26);
}

TEST_F(CameraScannerQRViewTest, ZoomErrorKeepsTheViewScanning) {
    scanner().running();
    script->failing << QStringLiteral("setZoomScale");
    view->pinchStarted();
    view->pinchUpdated(2, 3.0);
    view->pinchFinished();
    // Lets the failed zoom reach its listeners before the next detection, so the test covers
    // scanning after the error has arrived.
    settle();
    scanner().detect({qr("ABCDEFGH")});
    EXPECT_EQ(scannedTexts(), QStringList{"ABCDEFGH"});
}

TEST_F(CameraScannerQRViewTest, ScanWindowIsCentredThirtyTwoAboveTheMiddle) {
    view->setViewSize(1280, 720);
    // Left is (1280 - 286) / 2 = 497. Top is (720 - 286) / 2 = 217, less the 32 upward shift,
    // which gives 185.
    EXPECT_EQ(script->scanWindow, QRectF(497, 185, 286, 286));
    EXPECT_EQ(script->scanWindow.center(), QPointF(640, 360 - 32));
}

TEST_F(CameraScannerQRViewTest, ReleaseCancelsTheCooldownAndReleasesTheScanner) {
    scanner().running();
    scanner().detect({qr("ABCDEFGH")});
    // The one timer is the cooldown begun by the report above. It must be gone after the release,
    // or it could fire for a view that no longer exists.
    EXPECT_EQ(clock.pendingTimers(), 1u);
    view.reset();
    settle();
    EXPECT_TRUE(script->released);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(CameraScannerQRViewTest, TheViewsLinesNeverReachTheLogFile) {
    logan_test::LoganCapture capture;
    scanner().starting();
    scanner().running();
    scanner().detect({qr("ABCDEFGH"), qr("ABCDEFGH")});
    scanner().detect({qr("ABCDEFGH")});
    view->pinchStarted();
    view->pinchUpdated(2, 2.0);
    view->pinchFinished();
    scanner().moveTo({.isInitialized = true, .error = CameraScannerError{}});
    // Log records are posted work, so without this the list could be empty merely because nothing
    // had been written yet.
    settle();
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(capture.records.empty()) << capture.records.front().message;
}

// One row of the zoom table: the pinch scale, the zoom at the start of the gesture and the
// expected result. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct ZoomCase {
    const char* name;
    double scale;
    double start;
    double expected;
};

class ResolveNormalizedQrZoomTest : public testing::TestWithParam<ZoomCase> {};

TEST_P(ResolveNormalizedQrZoomTest, GivesTheClampedTarget) {
    EXPECT_DOUBLE_EQ(resolveNormalizedQrZoom(GetParam().scale, GetParam().start), GetParam().expected);
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveNormalizedQrZoomTest,
    testing::Values(ZoomCase{"TripleClampsToOne", 3.0, 0.2, 1.0}, ZoomCase{"HalfClampsToZero", 0.5, 0.2, 0.0},
                    ZoomCase{"DoubleAddsHalf", 2.0, 0.2, 0.7}, ZoomCase{"OneKeepsTheStart", 1.0, 0.4, 0.4},
                    ZoomCase{"NotANumberKeepsTheBase", std::nan(""), 0.2, 0.2},
                    ZoomCase{"InfinityKeepsTheBase", kInfinity, 0.2, 0.2},
                    ZoomCase{"InfiniteStartIsClamped", kInfinity, 1.7, 1.0},
                    ZoomCase{"NegativeStartIsClamped", 1.5, -0.3, 0.25}),
    [](const testing::TestParamInfo<ZoomCase>& info) { return std::string(info.param.name); });

TEST(ScannedBarcodeFormatTest, ScannerFormatsMapToTheirNamesakes) {
    // Several scanner formats may share one name: the three ITF variants all become ITF. The value
    // all names no single symbology, so it ends as UNKNOWN.
    const std::vector<std::pair<CameraBarcodeFormat, QString>> cases{
        {CameraBarcodeFormat::qrCode, "QR_CODE"},       {CameraBarcodeFormat::itf14, "ITF"},
        {CameraBarcodeFormat::itf2of5, "ITF"},          {CameraBarcodeFormat::itf2of5WithChecksum, "ITF"},
        {CameraBarcodeFormat::unknown, "UNKNOWN"},      {CameraBarcodeFormat::all, "UNKNOWN"},
        {CameraBarcodeFormat::dataMatrix, "DATA_MATRIX"}, {CameraBarcodeFormat::upcE, "UPC_E"},
    };
    for (const auto& [format, name] : cases) {
        EXPECT_EQ(scannedBarcodeFormatName(toScannedBarcodeFormat(format)), name) << cameraBarcodeFormatName(format).toStdString();
    }
    // These two names are checked directly on the result type, as no scanner format in the table
    // above leads to them.
    EXPECT_EQ(scannedBarcodeFormatName(ScannedBarcodeFormat::upcEanExtension), QStringLiteral("UPC_EAN_EXTENSION"));
    EXPECT_EQ(scannedBarcodeFormatName(ScannedBarcodeFormat::rssExpanded), QStringLiteral("RSS_EXPANDED"));
}

}  // namespace
