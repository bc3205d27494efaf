// The device detail screen offscreen through the real navigator and router, over the
// real DeviceDetailLogic against the control plane over TLS, on the fake clock: the
// wide and narrow frames with the loading, failure and device-unavailable panels,
// codes, expired chips, clients and basic info (grabs kept), the tooltips, the
// countdowns of an entry and of the QR dialog, the name dialogs, the inert taps while
// a code is made or a reload runs, the limit dialog, the way back to the hub, and the
// stops and keys of a keyboard alone.
#include "app/common/langs/qml_translations.h"
#include "app/pages/device/device_detail/device_detail_page.h"
#include "app/provider/translation_library_port.h"
#include "app/routes/app_router.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "app/widgets/theme/ox_app_toast.h"
#include "app/widgets/view_clock.h"
#include "ox_uikit/icon_fonts.h"
#include "tests/app/pages/device/device_detail/device_detail_fixture.h"
#include "tests/app/widgets/app_view_styles.h"
#include "tests/support/page_slides.h"
#include "tests/support/screen_bench.h"
#include "tests/support/source_paths.h"
#include "tests/support/stepped_animations.h"
#include "tests/support/tab_walk.h"

#include <ZXing/ReadBarcode.h>

#include <QQmlProperty>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace device_detail_test;

constexpr const char* kRegistration = "DeviceDetailLogic";

class DeviceDetailPageTest : public DeviceDetailFixture, protected AppViewStyles {
protected:
    DeviceDetailPageTest() {
        language.setLanguage(u"en");
        navigator_.addObserver(toast);
        // The page's controllers are the router's; they toast and read texts as the screen does.
        logic.reset();
        logicToasts = &toast;
        logicTexts = &textPort;
        onClosed = [this](const std::string& result) { navigator_.pop(QString::fromStdString(result)); };
        device = hallDevice();
        device.dynamicCodes = Json::array({pending("PENDINGA", 65, "Kid"), pending("PENDINGB", 3600)});
        device.expiredCodes = Json::array({{{"accessCode", "EXPIREDA"}, {"clientAlias", "Old"}},
                                           {{"accessCode", "EXPIREDB"}},
                                           {{"accessCode", "EXPIREDC"}, {"clientAlias", "  "}}});
    }
    // A route still open holds whoever awaits it: close every route and run what that resumes.
    void TearDown() override {
        while (navigator_.pop()) {
        }
        clock.flush();
    }

    // A pending code with `seconds` left from now, as the control plane keeps it.
    Json pending(const std::string& code, std::int64_t seconds, const std::string& alias = "") const {
        return {{"accessCode", code}, {"clientAlias", alias}, {"expiresAtMs", nowMs() + seconds * 1000}};
    }

    // Gives the account `device` as it now stands, then opens the page for it over "/first"
    // in a window `width` wide; the page's slide has ended, the clock stands still.
    void show(int width = 800) {
        standin.plane().addAccount({.id = "u-7", .username = "ann", .devices = {device}});
        bench.window().resize(width, 620);
        loadIconFonts(test::iconFontDir());
        provideStyles(bench.engine());
        provideQmlSingleton(bench.engine(), navigator_);
        provideQmlSingleton(bench.engine(), toast);
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        provideQmlSingleton(bench.engine(), binding);
        ASSERT_TRUE(bench.load(QStringLiteral("import QtQuick\nimport OxUiKit\nimport Lumvale\n"
                                              "Item { width: %1; height: 620; NavigatorView {} ToastLayer {} }")
                                   .arg(width)
                                   .toUtf8()));
        navigator_.push(NewRoute{.name = QStringLiteral("/first")});
        DeviceModelManual model;
        model.mac = kMac;
        opening = router.push(QString::fromLatin1(DeviceDetailLogic::routeName),
                              QVariantMap{{QStringLiteral("devieceModel"), QVariant::fromValue(model)}});
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("deviceDetailPage")) != nullptr; }));
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));
    }
    DeviceDetailLogic& page() const { return *qobject_cast<DeviceDetailLogic*>(router.find(QString::fromLatin1(kRegistration))); }
    bool untilLoaded() {
        return test::runUntil([&] {
            return router.find(QString::fromLatin1(kRegistration)) && !page().isRequesting() && !page().isLoading();
        });
    }
    // Runs what is due after `ms` on the clock and moves animations on as far.
    void advance(int ms) {
        clock.advance(base::Duration(ms));
        animations.step(ms);
    }
    void tap(const QString& name) {
        QQuickItem* item = bench.item(name);
        ASSERT_TRUE(item && item->isVisible()) << name.toStdString();
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, test::ScreenBench::centreOf(item));
        clock.flush();
    }
    QString textOf(const QString& name) const {
        QQuickItem* item = bench.item(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    QQuickItem* list() const { return bench.item(QStringLiteral("deviceDetailScroll")); }
    // The item `name` lies inside the list's visible area, as far as its first 40 pixels.
    bool inView(const QString& name) const {
        QQuickItem* item = bench.item(name);
        if (!item) return false;
        const QRectF shown = list()->mapRectToScene(QRectF(0, 0, list()->width(), list()->height()));
        return shown.contains(item->mapRectToScene(QRectF(0, 0, item->width(), std::min(item->height(), 40.0))));
    }
    // Scrolls the page's list so that the item `name` starts 16 below the list's top, as far
    // as the content allows: the 620-high window shows only part of a loaded device.
    void scrollTo(const QString& name) {
        layOut();
        QQuickItem* item = bench.item(name);
        ASSERT_TRUE(item) << name.toStdString();
        const double top = item->mapToItem(list(), {0, 0}).y() + list()->property("contentY").toDouble();
        const double end = std::max(0.0, list()->property("contentHeight").toDouble() - list()->height());
        list()->setProperty("contentY", std::clamp(top - 16, 0.0, end));
        advance(100);
        ASSERT_TRUE(inView(name)) << name.toStdString() << " is not in view";
    }
    // Columns place what changed on the next frame: draws one, without keeping it.
    void layOut() { (void)bench.window().grabWindow(); }
    // Scrolls the page's list to its end.
    void scrollToEnd() {
        layOut();
        list()->setProperty("contentY", std::max(0.0, list()->property("contentHeight").toDouble() - list()->height()));
        advance(100);
        QQuickItem* last = bench.item(QStringLiteral("device-unbind"));
        const QRectF shown = list()->mapRectToScene(QRectF(0, 0, list()->width(), list()->height()));
        ASSERT_TRUE(last && shown.contains(last->mapRectToScene(QRectF(0, 0, last->width(), last->height()))))
            << "the end of the content is not in view";
    }
    // A closed route's view stays until its exit animation ends: the animations are
    // stepped, the clock standing still, until the item `name` has gone.
    bool untilGone(const QString& name) {
        return test::runUntil([&] {
            if (bench.item(name) == nullptr) return true;
            animations.step(10);
            return bench.item(name) == nullptr;
        });
    }
    // The panel's button, found by the label the controller gave it.
    QQuickItem* panelButton() const {
        for (QQuickItem* child : bench.item(QStringLiteral("device-detail-feedback"))->findChildren<QQuickItem*>()) {
            if (child->isVisible() && child->property("text").toString() == QStringLiteral("Retry")) return child;
        }
        return nullptr;
    }
    // An attached property of `item`, such as "ToolTip.text", as its view reads it.
    static QVariant attached(QQuickItem* item, const char* name) {
        return QQmlProperty(item, QString::fromLatin1(name), qmlContext(item)).read();
    }
    QPoint inside(const QString& name, QPointF at) const { return bench.item(name)->mapToScene(at).toPoint(); }
    QString topRoute() const { return navigator_.top() ? navigator_.top()->name() : QString(); }

    DeviceRecord device;
    test::SteppedAnimations animations;
    test::ScreenBench bench{QSize(800, 620)};
    CurrentLanguage language;
    TranslationLibrary library{language};
    QmlTranslations translations{bench.engine(), library, language};
    TranslationLibraryPort textPort{library};
    AppNavigator navigator_;
    AppToast toast{clock, library};
    ViewClock viewClock{clock};
    OxAlertDialog alerts{navigator_, clock};
    std::vector<std::string> hub;
    DeviceDetailPageBinding binding{DeviceDetailPageServices{
        .navigator = navigator_,
        .alerts = alerts,
        .texts = textPort,
        .closeHubOverlaysBeforeReturn = [this] { hub.push_back("close overlays"); },
        .replaceWithHome =
            [this] {
                hub.push_back("replace /homePage");
                navigator_.pushAndRemoveAll(NewRoute{.name = QStringLiteral("/homePage")});
            },
    }};
    base::Future<QVariant> opening;
    AppRouter router{navigator_,
                     {{QString::fromLatin1(kRegistration),
                       [this](const QVariant& arguments) -> std::unique_ptr<QObject> {
                           auto made = newLogic(
                               arguments.toMap().value(QStringLiteral("devieceModel")).value<DeviceModelManual>());
                           made->onInit();
                           return made;
                       }}},
                     [] { return 800.0; }};
};

struct Frame {
    const char* name;
    int width;
    bool wide;
};

const Frame kFrames[] = {{"wide", 800, true}, {"narrow", 560, false}};
std::string frameName(const testing::TestParamInfo<Frame>& info) { return info.param.name; }

class DeviceDetailFrameTest : public DeviceDetailPageTest, public testing::WithParamInterface<Frame> {};

TEST_P(DeviceDetailFrameTest, LoadsThenShowsTheCodesChipsClientsBasicInfoAndUnbind) {
    // Every answer of the first load leaves at once, two seconds after its request.
    const char* loads[] = {kInfoPath, kClientsPath, kCodesPath, kExpiredPath};
    for (const char* path : loads) standin.delayAnswers(path, 2s);
    show(GetParam().width);
    for (const char* path : loads) ASSERT_TRUE(waitForRequests(path, 1)) << path;
    EXPECT_TRUE(bench.item(QStringLiteral("deviceDetailLoading"))->isVisible());
    EXPECT_EQ(textOf(QStringLiteral("deviceDetailLoading")), QStringLiteral("Loading device details..."));
    bench.grab(QStringLiteral("loading"));
    for (const char* path : loads) standin.delayAnswers(path, 0s);
    advance(2000);
    ASSERT_TRUE(untilLoaded());
    ASSERT_TRUE(page().deviceInfo());
    advance(600);

    // "Back to Connect": in the window header when wide, in the top bar below it when narrow.
    QQuickItem* back = bench.item(QStringLiteral("top-navigation-right-button"));
    ASSERT_TRUE(back && back->isVisible());
    if (GetParam().wide) {
        EXPECT_LT(back->mapToScene({0, 0}).y(), 44);
    } else {
        EXPECT_GE(back->mapToScene({0, 0}).y(), 44);
    }
    // The column is 520 with 32 of padding in both frames.
    QQuickItem* section = bench.item(QStringLiteral("device-client-section"));
    EXPECT_DOUBLE_EQ(section->width(), 520 - 64);
    EXPECT_DOUBLE_EQ(section->mapToScene({0, 0}).x(), (GetParam().width - 520) / 2.0 + 32);
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("device-add-client"))->height(), 43);
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("device-add-client"))->mapToScene({0, 0}).y() -
                         bench.item(QStringLiteral("deviceDetailBody"))->mapToScene({0, 0}).y(),
                     GetParam().wide ? 12 : 24);

    // Two pending codes, in order, each with its countdown and actions.
    EXPECT_EQ(textOf(QStringLiteral("device-access-code-text-PENDINGA")), QStringLiteral("PEND-INGA"));
    EXPECT_EQ(textOf(QStringLiteral("device-access-code-countdown-PENDINGA")), QStringLiteral("Exp: 1m 05s"));
    EXPECT_EQ(textOf(QStringLiteral("device-access-code-countdown-PENDINGB")), QStringLiteral("Exp: 60m 00s"));
    EXPECT_TRUE(bench.item(QStringLiteral("device-access-code-share-PENDINGB")));
    EXPECT_LT(bench.item(QStringLiteral("device-access-code-PENDINGA"))->mapToScene({0, 0}).y(),
              bench.item(QStringLiteral("device-access-code-PENDINGB"))->mapToScene({0, 0}).y());
    bench.grab(QStringLiteral("two_codes"));

    // The chips show once the list is opened: alias form, plain form, blank alias plain.
    EXPECT_FALSE(bench.item(QStringLiteral("device-expired-code-list"))->isVisible());
    tap(QStringLiteral("device-expired-code-toggle"));
    ASSERT_TRUE(bench.item(QStringLiteral("device-expired-code-list"))->isVisible());
    const auto chip = [&](const char* code) {
        QQuickItem* item = bench.item(QStringLiteral("device-access-code-expired-%1-0").arg(QLatin1String(code)));
        return item ? item->findChildren<QQuickItem*>().value(0)->property("text").toString() : QString();
    };
    EXPECT_EQ(chip("EXPIREDA"), QStringLiteral("Old (EXPI-REDA)"));
    EXPECT_EQ(chip("EXPIREDB"), QStringLiteral("EXPI-REDB"));
    EXPECT_EQ(chip("EXPIREDC"), QStringLiteral("EXPI-REDC"));
    scrollTo(QStringLiteral("device-expired-code-panel"));
    bench.grab(QStringLiteral("expired_chips"));

    // Two clients, the connected one first with the teal dot.
    EXPECT_EQ(textOf(QStringLiteral("device-client-title")), QStringLiteral("Client(2)"));
    EXPECT_LT(bench.item(QStringLiteral("device-client-item-c1"))->mapToScene({0, 0}).y(),
              bench.item(QStringLiteral("device-client-item-c2"))->mapToScene({0, 0}).y());
    EXPECT_FALSE(bench.item(QStringLiteral("device-basic-info-rows"))->isVisible());
    scrollTo(QStringLiteral("device-client-section"));
    const QImage closed = bench.grab(QStringLiteral("clients_info_closed"));
    EXPECT_TRUE(test::ScreenBench::hasPixel(closed, inside(QStringLiteral("device-client-status-c1"), {4, 4}), 0xFF00C8B5));
    EXPECT_TRUE(test::ScreenBench::hasPixel(closed, inside(QStringLiteral("device-client-status-c2"), {4, 4}), 0xFFC4C5C6));
    EXPECT_TRUE(test::ScreenBench::hasPixel(closed, inside(QStringLiteral("device-client-section"), {200, 4}), 0xFFFFFFFF));

    scrollTo(QStringLiteral("device-basic-info-header"));
    tap(QStringLiteral("device-basic-info-header"));
    ASSERT_TRUE(bench.item(QStringLiteral("device-basic-info-rows"))->isVisible());
    EXPECT_EQ(textOf(QStringLiteral("device-basic-info-name-row-value")), QStringLiteral("Hall"));
    EXPECT_EQ(textOf(QStringLiteral("device-basic-info-device-id-value")), QStringLiteral("d-1"));
    EXPECT_EQ(textOf(QStringLiteral("device-basic-info-mac-value")), QStringLiteral("AA:BB:CC:00:11:22"));
    EXPECT_EQ(textOf(QStringLiteral("device-basic-info-version-value")), QStringLiteral("v2.4"));
    bench.grab(QStringLiteral("info_open"));

    // The content's end: "Unbind", 48 high, with its link-off icon before the label.
    scrollToEnd();
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("device-unbind"))->height(), 48);
    QQuickItem* icon = bench.item(QStringLiteral("device-unbind-icon"));
    ASSERT_TRUE(icon && icon->isVisible());
    EXPECT_TRUE(icon->property("source").toUrl().toString().endsWith(u"/link_off_regular.svg"));
    EXPECT_EQ(icon->property("status").toInt(), 1) << "the picture loads";
    const QImage end = bench.grab(QStringLiteral("unbind"));
    EXPECT_TRUE(test::ScreenBench::hasPixel(end, inside(QStringLiteral("device-unbind"), {30, 24}), 0xFFFDEBF1));
}

TEST_P(DeviceDetailFrameTest, AFailureAndAnUnavailableDeviceEachOfferRetry) {
    standin.script(kInfoPath, ScriptedReply{.code = 5003, .msg = "Device service busy"});
    show(GetParam().width);
    ASSERT_TRUE(test::runUntil([&] { return page().feedbackState().has_value() && !page().isRequesting(); }));
    advance(600);
    EXPECT_TRUE(bench.item(QStringLiteral("device-detail-feedback"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("device-add-client"))->isVisible());
    EXPECT_EQ(page().feedbackState()->title, "Unable to Load Device Details");
    EXPECT_EQ(page().feedbackState()->description, "Device service busy");
    bench.grab(QStringLiteral("failure"));

    // The device is gone from the account's view: the control plane answers no information.
    standin.script(kInfoPath, ScriptedReply{.info = Json::object()});
    ASSERT_TRUE(panelButton());
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, test::ScreenBench::centreOf(panelButton()));
    ASSERT_TRUE(test::runUntil(
        [&] { return page().feedbackState() && page().feedbackState()->title == "Device Unavailable" && !page().isRequesting(); }));
    advance(600);
    EXPECT_EQ(page().feedbackState()->description,
              "Device information is unavailable. The device may have been unbound. Please return to the device list "
              "and refresh.");
    EXPECT_FALSE(bench.item(QStringLiteral("device-add-client"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("deviceDetailColumn"))->isVisible()) << "no device content";
    bench.grab(QStringLiteral("device_unavailable"));

    standin.unscript(kInfoPath);
    ASSERT_TRUE(panelButton());
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, test::ScreenBench::centreOf(panelButton()));
    ASSERT_TRUE(test::runUntil([&] { return !page().feedbackState() && page().deviceInfo(); }));
    advance(600);
    EXPECT_TRUE(bench.item(QStringLiteral("device-add-client"))->isVisible());
    EXPECT_TRUE(bench.item(QStringLiteral("device-access-code-PENDINGA")));
    bench.grab(QStringLiteral("loaded_after_retry"));
}

INSTANTIATE_TEST_SUITE_P(Frames, DeviceDetailFrameTest, testing::ValuesIn(kFrames), frameName);

TEST_F(DeviceDetailPageTest, TheBackButtonAndTheExpiredCodesButtonsCarryTheirTooltips) {
    show();
    ASSERT_TRUE(untilLoaded());
    advance(600);
    scrollTo(QStringLiteral("device-expired-code-panel"));
    struct Tip {
        const char* item;
        const char* text;
    };
    for (const Tip& tip : {Tip{"deviceDetailBack", "Back"}, Tip{"device-expired-code-info", "Expired Code"},
                           Tip{"device-expired-code-clear", "Delete"}}) {
        QQuickItem* item = bench.item(QString::fromLatin1(tip.item));
        ASSERT_TRUE(item && item->isVisible()) << tip.item;
        EXPECT_EQ(attached(item, "ToolTip.text").toString(), QString::fromLatin1(tip.text)) << tip.item;
        EXPECT_FALSE(attached(item, "ToolTip.visible").toBool()) << tip.item;
        QTest::mouseMove(&bench.window(), test::ScreenBench::centreOf(item));
        EXPECT_TRUE(test::runUntil([&] { return attached(item, "ToolTip.visible").toBool(); })) << tip.item << " on hover";
    }
    bench.grab(QStringLiteral("delete_tooltip"));
}

TEST_F(DeviceDetailPageTest, TheEntryAndAnOpenQrDialogReachZeroInTheSameTickAndNoTimerIsLeft) {
    const std::size_t timersBefore = clock.pendingTimers();
    show();
    ASSERT_TRUE(untilLoaded());
    tap(QStringLiteral("device-access-code-qr-PENDINGA"));
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("device-access-code-qr-dialog")) != nullptr; }));
    advance(400);
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("device-access-code-qr-dialog"),
                                  QRectF((800 - 311) / 2.0, (620 - 410) / 2.0, 311, 410)));
    EXPECT_EQ(textOf(QStringLiteral("device-access-code-qr-code")), QStringLiteral("PEND-INGA "));
    EXPECT_EQ(textOf(QStringLiteral("device-access-code-qr-countdown")), QStringLiteral("(01:05)"));

    // The grab decodes to the code as the controller keeps it.
    const QImage shown = bench.grab(QStringLiteral("qr_dialog"));
    const QRectF area = bench.item(QStringLiteral("device-access-code-qr-image"))
                            ->mapRectToScene(QRectF(0, 0, 264, 264));
    QImage framed(304, 304, QImage::Format_Grayscale8);
    framed.fill(Qt::white);
    const QImage qr = shown.copy(area.toRect()).convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < qr.height(); ++y) {
        // A grey image's setPixel takes a colour, not a grey level.
        for (int x = 0; x < qr.width(); ++x) {
            framed.setPixel(x + 20, y + 20, qGray(qr.pixel(x, y)) < 128 ? 0xFF000000 : 0xFFFFFFFF);
        }
    }
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result decoded = ZXing::ReadBarcode(
        ZXing::ImageView(framed.constBits(), framed.width(), framed.height(), ZXing::ImageFormat::Lum,
                         static_cast<int>(framed.bytesPerLine())),
        hints);
    ASSERT_TRUE(decoded.isValid());
    EXPECT_EQ(decoded.text(), "PENDINGA");

    // The list loaded with the clock at its start; both follow the one expiry on it.
    advance(64'000);
    EXPECT_TRUE(bench.item(QStringLiteral("device-access-code-qr-dialog")));
    EXPECT_TRUE(bench.item(QStringLiteral("device-access-code-PENDINGA")));
    advance(1'000);
    ASSERT_TRUE(untilGone(QStringLiteral("device-access-code-qr-dialog")));
    EXPECT_EQ(topRoute(), QString::fromLatin1(DeviceDetailLogic::routeName));
    ASSERT_FALSE(page().pendingAccessCodes().empty());
    EXPECT_EQ(page().pendingAccessCodes().front().code, "PENDINGB");
    EXPECT_EQ(page().expiredAccessCodeNotices().front().code, "PENDINGA") << "the entry became a notice";

    navigator_.pop();
    ASSERT_TRUE(untilGone(QStringLiteral("deviceDetailPage")));
    // Past any toast's time: a countdown's timer repeats, so one left behind would still be there.
    advance(10'000);
    EXPECT_EQ(clock.pendingTimers(), timersBefore) << "no countdown outlives the page";
}

TEST_F(DeviceDetailPageTest, AClientNameCannotBeBlankKeeps16CharactersWithoutChineseAndEnterConfirms) {
    show();
    ASSERT_TRUE(untilLoaded());
    tap(QStringLiteral("device-add-client"));
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("device-client-name-dialog")) != nullptr; }));
    advance(400);
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("device-client-name-dialog"),
                                  QRectF((800 - 311) / 2.0, (620 - 218) / 2.0, 311, 218)));
    QQuickItem* input = bench.item(QStringLiteral("device-client-name-input-text"));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->property("text").toString(), QString::fromStdString(page().nextClientName()));
    auto* state = qobject_cast<DeviceNameDialogState*>(navigator_.top()->controller());
    ASSERT_TRUE(state);

    // Blanks: the confirm is refused and the border turns to the warning colour.
    state->edit(QStringLiteral("   "), 3);
    input->setProperty("text", QStringLiteral("   "));
    tap(QStringLiteral("device-client-name-confirm"));
    EXPECT_TRUE(state->showError());
    EXPECT_EQ(bench.item(QStringLiteral("device-client-name-input"))->property("border").value<QObject*>()
                  ->property("color").value<QColor>().rgba(),
              0xFFE04C7Eu);
    bench.grab(QStringLiteral("client_name_blank"));
    EXPECT_EQ(navigator_.top()->name(), QStringLiteral("/deviceClientNameDialog"));

    // A pasted 20-character name keeps 16; Chinese characters are dropped; the error clears.
    const QVariantMap pasted = state->edit(QStringLiteral("Kitchen \u5ba2\u5385Laptop-XYZ12"), 20);
    EXPECT_EQ(pasted.value(QStringLiteral("text")).toString(), QStringLiteral("Kitchen Laptop-X"));
    EXPECT_FALSE(state->showError());
    input->setProperty("text", pasted.value(QStringLiteral("text")));
    EXPECT_EQ(state->edit(QString(), 0).value(QStringLiteral("text")).toString(), QString());
    input->setProperty("text", QString());
    advance(16);
    EXPECT_EQ(textOf(QStringLiteral("device-client-name-input-hint")), QStringLiteral("max 16 characters"));

    // Enter confirms: the control plane makes the code and keeps its name; the new entry,
    // last of three, is scrolled into view.
    state->edit(QStringLiteral("Den"), 3);
    input->setProperty("text", QStringLiteral("Den"));
    input->forceActiveFocus();
    QTest::keyClick(&bench.window(), Qt::Key_Return);
    clock.flush();
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kAliasPath) == 1 && !page().isGeneratingAccessCode(); }));
    ASSERT_EQ(page().pendingAccessCodes().size(), 3u);
    const QString made = QString::fromStdString(page().pendingAccessCodes().back().code);
    EXPECT_EQ(page().pendingAccessCodes().back().clientName, "Den");
    EXPECT_EQ(bodyOf(standin.requestsTo(kAliasPath).back())["clientAlias"], "Den");
    const QString entry = QStringLiteral("device-access-code-") + made;
    ASSERT_TRUE(test::runUntil([&] { return bench.item(entry) != nullptr; }));
    ASSERT_TRUE(test::runUntil([&] {
        animations.step(50);
        return inView(entry);
    })) << "the new code is scrolled into view";
}

TEST_F(DeviceDetailPageTest, WhileACodeIsMadeOrAReloadRunsTheTapsDoNothing) {
    show();
    ASSERT_TRUE(untilLoaded());
    advance(600);

    // A code being made: a spinner in "Add Client", and a second tap opens nothing.
    standin.delayAnswers(kGeneratePath, 2s);
    tap(QStringLiteral("device-add-client"));
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("device-client-name-confirm")) != nullptr; }));
    advance(400);
    tap(QStringLiteral("device-client-name-confirm"));
    ASSERT_TRUE(test::runUntil([&] { return page().isGeneratingAccessCode() && requestCount(kGeneratePath) == 1; }));
    ASSERT_TRUE(untilGone(QStringLiteral("device-client-name-dialog")));
    EXPECT_TRUE(bench.item(QStringLiteral("device-add-client-spinner"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("device-add-client-icon"))->isVisible());
    bench.grab(QStringLiteral("generating"));
    tap(QStringLiteral("device-add-client"));
    EXPECT_EQ(topRoute(), QString::fromLatin1(DeviceDetailLogic::routeName)) << "no second name dialog";
    advance(2000);
    ASSERT_TRUE(test::runUntil([&] { return !page().isGeneratingAccessCode() && requestCount(kAliasPath) == 1; }));
    EXPECT_EQ(page().pendingAccessCodes().size(), 3u);

    // A reload in flight: the content and "Add Client" ignore taps; the list still scrolls.
    standin.delayAnswers(kInfoPath, 2s);
    scrollTo(QStringLiteral("device-basic-info-header"));
    const base::Future<void> reload = page().refreshPageData();
    ASSERT_TRUE(page().isRequesting());
    ASSERT_TRUE(waitForRequests(kInfoPath, 2));
    advance(100);
    EXPECT_TRUE(bench.item(QStringLiteral("device-detail-refresh-interaction-lock"))->isVisible());
    tap(QStringLiteral("device-add-client"));
    tap(QStringLiteral("device-basic-info-header"));
    EXPECT_FALSE(page().showInfo());
    EXPECT_EQ(topRoute(), QString::fromLatin1(DeviceDetailLogic::routeName));
    advance(2000);
    ASSERT_TRUE(test::runUntilComplete(reload));
    advance(600);
    scrollTo(QStringLiteral("device-basic-info-header"));
    tap(QStringLiteral("device-basic-info-header"));
    EXPECT_TRUE(page().showInfo()) << "taps count again once the reload ended";
}

TEST_F(DeviceDetailPageTest, RenamesARemovalAndUnbindingReachTheControlPlaneAndTheNextLoadShowsThem) {
    show();
    ASSERT_TRUE(untilLoaded());
    advance(600);
    const auto record = [&] { return standin.plane().accounts().at("ann").devices; };
    const auto border = [&] {
        return bench.item(QStringLiteral("device-edit-name-input"))->property("border").value<QObject*>()
            ->property("color").value<QColor>().rgba();
    };
    // Opens the edit-name dialog by tapping `opener`; it starts with `current`.
    const auto openEditName = [&](const QString& opener, const QString& current) {
        scrollTo(opener);
        tap(opener);
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("device-edit-name-input-text")) != nullptr; }));
        advance(400);
        EXPECT_EQ(textOf(QStringLiteral("device-edit-name-input-text")), current);
        EXPECT_EQ(textOf(QStringLiteral("inputTitle")), QStringLiteral("Edit Name"));
        EXPECT_EQ(textOf(QStringLiteral("device-edit-name-line")), QStringLiteral("Name your device"));
    };
    // Types `text` into the dialog's field and confirms it with Enter.
    const auto typeAndEnter = [&](const char* text) {
        bench.item(QStringLiteral("device-edit-name-input-text"))->forceActiveFocus();
        for (const char* c = text; *c; ++c) QTest::keyClick(&bench.window(), *c);
        QTest::keyClick(&bench.window(), Qt::Key_Return);
        clock.flush();
        ASSERT_TRUE(untilGone(QStringLiteral("device-edit-name-dialog")));
    };

    // The device's name: blanks are refused in red; the clear button clears the error too.
    scrollTo(QStringLiteral("device-basic-info-header"));
    tap(QStringLiteral("device-basic-info-header"));
    openEditName(QStringLiteral("device-basic-info-name"), QStringLiteral("Hall"));
    tap(QStringLiteral("clearButton"));
    bench.item(QStringLiteral("device-edit-name-input-text"))->forceActiveFocus();
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    tap(QStringLiteral("confirmButton"));
    EXPECT_EQ(border(), 0xFFE04C7Eu);
    bench.grab(QStringLiteral("edit_name_blank"));
    tap(QStringLiteral("clearButton"));
    EXPECT_NE(border(), 0xFFE04C7Eu) << "clearing the field clears the error";
    typeAndEnter("Den");
    ASSERT_TRUE(test::runUntil([&] { return textOf(QStringLiteral("device-basic-info-name-row-value")) == "Den"; }));
    EXPECT_EQ(record().front().name, "Den");

    // A client's name, through the same dialog, and the removal of the other client.
    openEditName(QStringLiteral("device-client-edit-c1"), QStringLiteral("Laptop"));
    tap(QStringLiteral("clearButton"));
    typeAndEnter("Desk");
    ASSERT_TRUE(test::runUntil([&] { return textOf(QStringLiteral("device-client-name-c1")) == "Desk"; }));
    tap(QStringLiteral("device-client-delete-c2"));
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("confirmButton")) != nullptr; }));
    advance(400);
    EXPECT_EQ(textOf(QStringLiteral("title")), QStringLiteral("Remove Client"));
    tap(QStringLiteral("confirmButton"));
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kClientRemovePath) == 1 && !page().isRequesting(); }));
    ASSERT_EQ(record().front().clients.size(), 1u);
    EXPECT_EQ(record().front().clients[0]["aliasName"], "Desk");

    // The next load reads it all back from the control plane.
    ASSERT_TRUE(test::runUntilComplete(page().refreshPageData()));
    EXPECT_EQ(requestCount(kInfoPath), 2);
    advance(600);
    EXPECT_EQ(textOf(QStringLiteral("device-client-title")), QStringLiteral("Client(1)"));
    EXPECT_EQ(textOf(QStringLiteral("device-client-name-c1")), QStringLiteral("Desk"));
    EXPECT_EQ(textOf(QStringLiteral("device-basic-info-name-row-value")), QStringLiteral("Den"));

    // Unbinding, confirmed, leaves the account without the device and the page with its result.
    scrollToEnd();
    tap(QStringLiteral("device-unbind"));
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("confirmButton")) != nullptr; }));
    advance(400);
    EXPECT_EQ(textOf(QStringLiteral("title")), QStringLiteral("Unbind Device"));
    tap(QStringLiteral("confirmButton"));
    ASSERT_TRUE(test::runUntilComplete(opening));
    EXPECT_EQ(opening.result().toString(), QStringLiteral("refreshDeviceList"));
    EXPECT_TRUE(record().empty());
    EXPECT_EQ(topRoute(), QStringLiteral("/first"));
}

TEST_F(DeviceDetailPageTest, WithFivePendingCodesAddClientShowsOnlyTheLimitDialog) {
    device.dynamicCodes = Json::array();
    for (const char* code : {"CODEAAAA", "CODEBBBB", "CODECCCC", "CODEDDDD", "CODEEEEE"}) {
        device.dynamicCodes.push_back(pending(code, 600));
    }
    show();
    ASSERT_TRUE(untilLoaded());
    tap(QStringLiteral("device-add-client"));
    ASSERT_TRUE(test::runUntil([&] { return topRoute() != QString::fromLatin1(DeviceDetailLogic::routeName); }));
    EXPECT_EQ(bench.item(QStringLiteral("device-client-name-dialog")), nullptr);
    advance(400);
    EXPECT_EQ(textOf(QStringLiteral("title")), QStringLiteral("Activated Code First"));
    EXPECT_EQ(textOf(QStringLiteral("bodyText")),
              QStringLiteral("Please use the access code that has not yet been activated first."));
    bench.grab(QStringLiteral("limit_dialog"));
    EXPECT_EQ(requestCount(kGeneratePath), 0);
}

TEST_F(DeviceDetailPageTest, TheExpiredCodesNoticeReadsOkInChineseToo) {
    language.setLanguage(u"zh");
    show();
    ASSERT_TRUE(untilLoaded());
    QQuickItem* info = bench.item(QStringLiteral("device-expired-code-info"));
    ASSERT_TRUE(info);
    EXPECT_EQ(attached(info, "ToolTip.text").toString(), QStringLiteral("Expired Code"))
        << "the info button's tooltip is not translated";
    tap(QStringLiteral("device-expired-code-info"));
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("confirmButton")) != nullptr; }));
    advance(400);
    EXPECT_EQ(textOf(QStringLiteral("confirmButton")), QStringLiteral("OK"));
    EXPECT_EQ(textOf(QStringLiteral("title")), QString::fromStdString(textPort.translate("device_expiredCodeTitle")));
    bench.grab(QStringLiteral("expired_notice_zh"));
}

// "Back to Connect", in the window header or in the narrow top bar, by a tap or by keys.
struct BackToConnectCase {
    const char* name;
    int width;
    // Pressed once Tab has reached it; none: a tap.
    std::optional<Qt::Key> key;
};

class BackToConnectTest : public DeviceDetailPageTest, public testing::WithParamInterface<BackToConnectCase> {};

TEST_P(BackToConnectTest, ClosesTheHubsOverlaysThenLeavesOnlyTheHome) {
    show(GetParam().width);
    ASSERT_TRUE(untilLoaded());
    const QString name = QStringLiteral("top-navigation-right-button");
    if (const std::optional<Qt::Key> key = GetParam().key) {
        for (int tabs = 0; tabs < 4 && bench.window().activeFocusItem() != bench.item(name); ++tabs) {
            QTest::keyClick(&bench.window(), Qt::Key_Tab);
        }
        ASSERT_EQ(bench.window().activeFocusItem(), bench.item(name));
        QTest::keyClick(&bench.window(), *key);
    } else {
        tap(name);
    }
    EXPECT_EQ(hub, (std::vector<std::string>{"close overlays", "replace /homePage"}));
    ASSERT_EQ(navigator_.stack().size(), 1u);
    EXPECT_EQ(topRoute(), QStringLiteral("/homePage"));
}

INSTANTIATE_TEST_SUITE_P(Ways, BackToConnectTest,
                         testing::Values(BackToConnectCase{"tap_wide", 800, std::nullopt},
                                         BackToConnectCase{"tap_narrow", 560, std::nullopt},
                                         BackToConnectCase{"space_wide", 800, Qt::Key_Space},
                                         BackToConnectCase{"return_narrow", 560, Qt::Key_Return}),
                         [](const testing::TestParamInfo<BackToConnectCase>& info) { return std::string(info.param.name); });

// Keys alone, wide and narrow: Tab and Shift+Tab walk "Back to Connect" and the window's
// minimise and close (the window header's leading view and its buttons, or the buttons and
// then the top bar below them), "Add Client" and every control of the content in reading
// order, each with its ring whole, the list scrolling to each; the basic info's
// name row is a stop once the rows are shown, and while a reload runs only the stops
// above the content are left.
class DeviceDetailKeysFrameTest : public DeviceDetailPageTest, public testing::WithParamInterface<Frame> {};

TEST_P(DeviceDetailKeysFrameTest, TabWalksEveryControlInReadingOrder) {
    show(GetParam().width);
    ASSERT_TRUE(untilLoaded());
    advance(600);
    const auto stopsNamed = [&](const std::vector<std::string>& names) {
        std::vector<QQuickItem*> stops;
        for (const std::string& name : names) stops.push_back(bench.item(QString::fromStdString(name)));
        return stops;
    };
    const std::vector<std::string> header =
        GetParam().wide ? std::vector<std::string>{"top-navigation-right-button", test::kWindowMinimise, test::kWindowClose}
                        : std::vector<std::string>{test::kWindowMinimise, test::kWindowClose, "top-navigation-right-button"};
    std::vector<std::string> names = header;
    names.push_back("device-add-client");
    for (const char* code : {"PENDINGA", "PENDINGB"}) {
        for (const char* control : {"edit", "delete", "copy", "qr", "share"}) {
            names.push_back("device-access-code-" + std::string(control) + "-" + code);
        }
    }
    names.insert(names.end(), {"device-expired-code-toggle", "device-expired-code-info", "device-expired-code-clear",
                               "device-client-edit-c1", "device-client-delete-c1", "device-client-edit-c2",
                               "device-client-delete-c2", "device-basic-info-header", "device-unbind"});
    ASSERT_TRUE(test::tabsWalk(bench.window(), stopsNamed(names)));
    // Beside the window's edge, as the narrow top bar holds it, after the window's buttons.
    QQuickItem* backToConnect = bench.item(QStringLiteral("top-navigation-right-button"));
    for (int tab = 0; tab < 2 && bench.window().activeFocusItem() != backToConnect; ++tab) {
        QTest::keyClick(&bench.window(), Qt::Key_Tab);
    }
    ASSERT_EQ(bench.window().activeFocusItem(), backToConnect);
    EXPECT_TRUE(test::focusMarkDrawnWhole(backToConnect, true));
    bench.grab(QStringLiteral("keys_back_to_connect"));

    QQuickItem* infoHeader = bench.item(QStringLiteral("device-basic-info-header"));
    while (bench.window().activeFocusItem() != infoHeader) QTest::keyClick(&bench.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    ASSERT_TRUE(page().showInfo());
    QTest::keyClick(&bench.window(), Qt::Key_Tab);
    layOut();
    EXPECT_EQ(bench.window().activeFocusItem(), bench.item(QStringLiteral("device-basic-info-name")));
    EXPECT_TRUE(test::focusMarkDrawnWhole(bench.window().activeFocusItem()));
    bench.grab(QStringLiteral("keys_name_row"));

    standin.delayAnswers(kInfoPath, 2s);
    const base::Future<void> reload = page().refreshPageData();
    ASSERT_TRUE(page().isRequesting());
    EXPECT_TRUE(test::tabsWalk(bench.window(), stopsNamed(header)));
    ASSERT_TRUE(waitForRequests(kInfoPath, 2));
    advance(2000);
    ASSERT_TRUE(test::runUntilComplete(reload));
}

INSTANTIATE_TEST_SUITE_P(Frames, DeviceDetailKeysFrameTest, testing::ValuesIn(kFrames), frameName);

// Keys alone make, name and withdraw access codes, rename and remove clients and unbind:
// the key on the control opens its dialog, which is answered by keys too, the control
// plane is asked once, and the page shows the outcome.
struct DetailKeysCase {
    const char* name;
    const char* pressed;
    Qt::Key key;
    // Typed over the name in the dialog's field, which has the keyboard at once, and sent
    // with Return; none: the dialog's confirm button is reached by Tab and pressed with Space.
    const char* typed;
    const char* confirm;
    const char* request;
    // Whether the page shows the outcome and has stored it, or has closed with it.
    bool (*done)(class DeviceDetailKeys& test);
    // Where the keyboard is once the row it was on has gone: a neighbour's control, or
    // "Add Client" when the list is left empty; none: not checked.
    const char* landsOn = nullptr;
    // The codes and clients the device has, when not the usual two of each.
    void (*arrange)(class DeviceDetailKeys& test) = nullptr;
};

class DeviceDetailKeys : public DeviceDetailPageTest, public testing::WithParamInterface<DetailKeysCase> {
public:
    // The page's controller, null once the page has closed.
    const DeviceDetailLogic* shown() const {
        return qobject_cast<const DeviceDetailLogic*>(router.find(QString::fromLatin1(kRegistration)));
    }
    QString text(const std::string& name) const { return textOf(QString::fromStdString(name)); }
    bool gone(const char* name) const { return bench.item(QString::fromLatin1(name)) == nullptr; }
    // The device's stored copy holds `value`.
    bool stores(const char* value) {
        const std::optional<Json> copy = stored();
        return copy && copy->dump().find(value) != std::string::npos;
    }
    bool closed() const { return opening.isCompleted(); }
    // Leaves the device one pending code, or its first client only.
    void onlyCode(const char* code) { device.dynamicCodes = Json::array({pending(code, 3600)}); }
    void onlyFirstClient() { device.clients = Json::array({device.clients[0]}); }
    // A naming ends with the control plane's message, once the copy is stored.
    bool toasted(const char* message) const { return toast.message() == QString::fromLatin1(message); }
};

TEST_P(DeviceDetailKeys, TheKeysDoWhatATapDoes) {
    const DetailKeysCase& c = GetParam();
    if (c.arrange) c.arrange(*this);
    show();
    ASSERT_TRUE(untilLoaded());
    advance(600);
    QQuickItem* pressed = bench.item(QString::fromLatin1(c.pressed));
    ASSERT_TRUE(pressed);
    for (int tabs = 0; tabs < 40 && bench.window().activeFocusItem() != pressed; ++tabs) {
        QTest::keyClick(&bench.window(), Qt::Key_Tab);
    }
    ASSERT_EQ(bench.window().activeFocusItem(), pressed);
    QTest::keyClick(&bench.window(), c.key);
    ASSERT_TRUE(test::runUntil([&] { return topRoute() != QString::fromLatin1(DeviceDetailLogic::routeName); }));
    advance(400);
    if (c.typed) {
        // The field opens with a name in it: select it all, to type over it.
        QTest::keyClick(&bench.window(), Qt::Key_A, Qt::ControlModifier);
        for (const char* letter = c.typed; *letter; ++letter) QTest::keyClick(&bench.window(), *letter);
        QTest::keyClick(&bench.window(), Qt::Key_Return);
    } else {
        QQuickItem* confirm = test::stopHolding(bench.item(QString::fromLatin1(c.confirm)));
        ASSERT_TRUE(confirm);
        for (int tabs = 0; tabs < 4 && bench.window().activeFocusItem() != confirm; ++tabs) {
            QTest::keyClick(&bench.window(), Qt::Key_Tab);
        }
        ASSERT_EQ(bench.window().activeFocusItem(), confirm);
        QTest::keyClick(&bench.window(), Qt::Key_Space);
    }
    clock.flush();
    EXPECT_TRUE(waitForRequests(c.request, 1)) << c.request;
    EXPECT_TRUE(test::runUntil([&] { return c.done(*this); }));
    if (c.landsOn) {
        QQuickItem* landing = bench.item(QString::fromLatin1(c.landsOn));
        ASSERT_TRUE(landing);
        EXPECT_TRUE(test::runUntil([&] { return bench.window().activeFocusItem() == landing; }))
            << "the keyboard is on " << (bench.window().activeFocusItem() ? bench.window().activeFocusItem()->objectName().toStdString() : "nothing");
        EXPECT_TRUE(test::focusMarkDrawnWhole(landing));
        QTest::keyClick(&bench.window(), Qt::Key_Tab);
        EXPECT_EQ(bench.window().activeFocusItem(), landing->nextItemInFocusChain()) << "Tab goes on from there";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, DeviceDetailKeys,
    testing::Values(
        DetailKeysCase{"return_on_add_client_makes_a_code", "device-add-client", Qt::Key_Return, "Pad", nullptr,
                       kGeneratePath,
                       [](DeviceDetailKeys& t) {
                           const auto& codes = t.shown()->pendingAccessCodes();
                           return codes.size() == 3 && !t.shown()->isGeneratingAccessCode() &&
                                  t.text("device-access-code-name-" + codes.back().code) == "Pad" && t.stores("Pad");
                       }},
        DetailKeysCase{"space_on_a_codes_pencil_names_it", "device-access-code-edit-PENDINGA", Qt::Key_Space, "Kim",
                       nullptr, kAliasPath,
                       [](DeviceDetailKeys& t) {
                           return t.text("device-access-code-name-PENDINGA") == "Kim" && t.toasted("success");
                       }},
        DetailKeysCase{"space_on_a_codes_bin_withdraws_it", "device-access-code-delete-PENDINGA", Qt::Key_Space,
                       nullptr, "device-remove-access-code-confirm", kDeletePath,
                       [](DeviceDetailKeys& t) {
                           return t.shown()->pendingAccessCodes().size() == 1 && !t.shown()->isRequesting() &&
                                  t.gone("device-access-code-PENDINGA") && !t.stores("PENDINGA");
                       },
                       "device-access-code-delete-PENDINGB"},
        DetailKeysCase{"return_on_the_last_codes_bin_lands_on_the_previous_code", "device-access-code-delete-PENDINGB",
                       Qt::Key_Return, nullptr, "device-remove-access-code-confirm", kDeletePath,
                       [](DeviceDetailKeys& t) { return t.gone("device-access-code-PENDINGB"); },
                       "device-access-code-delete-PENDINGA"},
        DetailKeysCase{"space_on_the_only_codes_bin_lands_on_add_client", "device-access-code-delete-PENDINGB",
                       Qt::Key_Space, nullptr, "device-remove-access-code-confirm", kDeletePath,
                       [](DeviceDetailKeys& t) { return t.gone("device-access-code-PENDINGB"); }, "device-add-client",
                       [](DeviceDetailKeys& t) { t.onlyCode("PENDINGB"); }},
        DetailKeysCase{"enter_on_a_clients_pencil_renames_it", "device-client-edit-c1", Qt::Key_Enter, "Desk",
                       nullptr, kClientRenamePath,
                       [](DeviceDetailKeys& t) {
                           return !t.shown()->isRequesting() && t.text("device-client-name-c1") == "Desk" &&
                                  t.stores("Desk");
                       }},
        DetailKeysCase{"space_on_a_clients_bin_removes_it", "device-client-delete-c2", Qt::Key_Space, nullptr,
                       "confirmButton", kClientRemovePath,
                       [](DeviceDetailKeys& t) {
                           return t.shown()->clientList().size() == 1 && !t.shown()->isRequesting() &&
                                  t.gone("device-client-item-c2") && !t.stores("Tablet");
                       },
                       "device-client-delete-c1"},
        DetailKeysCase{"space_on_the_last_clients_bin_lands_on_the_previous_client", "device-client-delete-c1",
                       Qt::Key_Space, nullptr, "confirmButton", kClientRemovePath,
                       [](DeviceDetailKeys& t) { return t.gone("device-client-item-c1"); }, "device-client-delete-c2"},
        DetailKeysCase{"enter_on_the_only_clients_bin_lands_on_add_client", "device-client-delete-c2", Qt::Key_Enter,
                       nullptr, "confirmButton", kClientRemovePath,
                       [](DeviceDetailKeys& t) { return t.gone("device-client-item-c2"); }, "device-add-client",
                       [](DeviceDetailKeys& t) { t.onlyFirstClient(); }},
        DetailKeysCase{"return_on_unbind_unbinds", "device-unbind", Qt::Key_Return, nullptr, "confirmButton",
                       kUnbindPath, [](DeviceDetailKeys& t) { return t.closed(); }}),
    [](const testing::TestParamInfo<DetailKeysCase>& info) { return std::string(info.param.name); });

// A row that had the keyboard goes with a reload's replies (withdrawn or removed
// elsewhere), while the reload still runs and no control of the page can act: once the
// reload has ended, the keyboard is on the same control of the row now in its place,
// else of the row before, else on "Add Client", not on the page's fence.
struct ReloadGoneCase {
    const char* name;
    const char* pressed;
    // The device as the control plane holds it once the row has gone elsewhere.
    void (*goneElsewhere)(DeviceRecord& device);
    const char* gone;
    const char* landsOn;
};

class DeviceDetailReloadGone : public DeviceDetailPageTest, public testing::WithParamInterface<ReloadGoneCase> {};

TEST_P(DeviceDetailReloadGone, TheKeyboardLandsOnceTheReloadHasEnded) {
    const ReloadGoneCase& row = GetParam();
    show();
    ASSERT_TRUE(untilLoaded());
    advance(600);
    QQuickItem* pressed = bench.item(QString::fromLatin1(row.pressed));
    ASSERT_TRUE(pressed);
    for (int tabs = 0; tabs < 40 && bench.window().activeFocusItem() != pressed; ++tabs) {
        QTest::keyClick(&bench.window(), Qt::Key_Tab);
    }
    ASSERT_EQ(bench.window().activeFocusItem(), pressed);

    row.goneElsewhere(device);
    standin.plane().addAccount({.id = "u-7", .username = "ann", .devices = {device}});
    standin.delayAnswers(kInfoPath, 2s);
    const base::Future<void> reload = page().refreshPageData();
    ASSERT_TRUE(page().isRequesting());
    // The replies lay the lists out anew, then the reload stores them before it ends.
    ASSERT_TRUE(waitForRequests(kInfoPath, 2));
    advance(2000);
    ASSERT_TRUE(test::runUntilComplete(reload));
    ASSERT_EQ(bench.item(QString::fromLatin1(row.gone)), nullptr);
    QQuickItem* landing = bench.item(QString::fromLatin1(row.landsOn));
    ASSERT_TRUE(landing);
    EXPECT_TRUE(test::runUntil([&] { return bench.window().activeFocusItem() == landing; }))
        << "the keyboard is on "
        << (bench.window().activeFocusItem() ? bench.window().activeFocusItem()->objectName().toStdString() : "nothing");
    QTest::keyClick(&bench.window(), Qt::Key_Tab);
    EXPECT_EQ(bench.window().activeFocusItem(), landing->nextItemInFocusChain()) << "Tab goes on from there";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceDetailReloadGone,
    testing::Values(
        ReloadGoneCase{"a_code_withdrawn_lands_on_the_next_code", "device-access-code-share-PENDINGA",
                       [](DeviceRecord& d) { d.dynamicCodes.erase(d.dynamicCodes.begin()); },
                       "device-access-code-PENDINGA", "device-access-code-share-PENDINGB"},
        ReloadGoneCase{"the_last_code_withdrawn_lands_on_the_code_before", "device-access-code-qr-PENDINGB",
                       [](DeviceRecord& d) { d.dynamicCodes.erase(d.dynamicCodes.begin() + 1); },
                       "device-access-code-PENDINGB", "device-access-code-qr-PENDINGA"},
        ReloadGoneCase{"every_code_withdrawn_lands_on_add_client", "device-access-code-delete-PENDINGB",
                       [](DeviceRecord& d) { d.dynamicCodes = Json::array(); }, "device-access-code-PENDINGB",
                       "device-add-client"},
        ReloadGoneCase{"a_client_removed_lands_on_the_next_client", "device-client-delete-c1",
                       [](DeviceRecord& d) { d.clients.erase(d.clients.begin() + 1); }, "device-client-item-c1",
                       "device-client-delete-c2"}),
    [](const testing::TestParamInfo<ReloadGoneCase>& info) { return std::string(info.param.name); });

}  // namespace
