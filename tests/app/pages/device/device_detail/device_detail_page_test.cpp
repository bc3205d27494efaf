// The device detail screen offscreen through the real navigator and router, over the
// real DeviceDetailLogic whose requests the test answers, on the fake clock: the wide
// and narrow frames with the loading and failure panels, codes, expired chips, clients
// and basic info (grabs kept), the countdowns of an entry and of the QR dialog, the name
// dialogs, the limit dialog and the way back to the hub.
#define ZX_USE_UTF8
#include "app/network/_dio/base/http_response.h"
#include "app/pages/device/device_detail/device_detail_logic.h"
#include "app/pages/device/device_detail/device_detail_page.h"
#include "app/provider/translation_library_port.h"
#include "app/routes/app_router.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/combinators.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/page_slides.h"
#include "tests/support/run_loop.h"

#include <ZXing/ReadBarcode.h>

#include <QGuiApplication>

#include <algorithm>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using base::Json;
using Reply = DeviceDetailRequests::Reply;

constexpr const char* kMac = "AABBCC001122";

Reply reply(Json info, std::int64_t code = 0) {
    Reply r;
    r.response = HttpResponse{};
    r.response->statusCode = 200;
    r.response->data = Json{{"code", code}, {"msg", code == 0 ? "success" : "Busy"}, {"info", info}};
    r.code = code;
    r.msg = code == 0 ? "success" : "Busy";
    r.data = std::move(info);
    return r;
}

Json deviceInfo() {
    return {{"deviceId", "d-1"},   {"deviceMac", kMac},      {"deviceName", "Hall"},
            {"onlineStatus", 1},   {"deviceModel", "G1"},    {"deviceVersion", "v2.4"}};
}

Json twoClients() {
    return Json::array({{{"secondaryId", "c2"}, {"secondaryType", "pad"}, {"name", "Tablet"}, {"connectStatus", "000"}},
                        {{"secondaryId", "c1"},
                         {"secondaryType", "pc"},
                         {"name", "Laptop"},
                         {"latestAccessTime", 1767225000000},
                         {"connectStatus", "001"}}});
}

Json pending(const std::string& code, std::int64_t seconds, const std::string& alias = "") {
    Json item{{"dynamicCode", code}, {"expirationRemainder", seconds}};
    if (!alias.empty()) item["clientAlias"] = alias;
    return item;
}

class DeviceDetailPageTest : public ShellScreenTest {
protected:
    DeviceDetailPageTest() {
        language.setLanguage(u"en");
        codes = Json::array({pending("PENDINGA", 65, "Kid"), pending("PENDINGB", 3600)});
        expired = Json::array({{{"dynamicCode", "EXPIREDA"}, {"clientAlias", "Old"}},
                               {{"dynamicCode", "EXPIREDB"}},
                               {{"dynamicCode", "EXPIREDC"}, {"clientAlias", "  "}}});
    }
    ~DeviceDetailPageTest() override {
        for (auto& held : heldInfo) {
            if (!held.isCompleted()) held.complete(reply(deviceInfo()));
        }
        clock.flush();
    }

    DeviceDetailRequests requests() {
        const auto answer = [](const Json* info) {
            return [info](const std::string&, HttpCancelToken) { return base::Future<Reply>::value(reply(*info)); };
        };
        DeviceDetailRequests r;
        r.fetchDeviceInfo = [this](const std::string&, HttpCancelToken) {
            if (holdInfo) {
                heldInfo.emplace_back();
                return heldInfo.back().future();
            }
            return base::Future<Reply>::value(failInfo ? reply(nullptr, 40000009) : reply(deviceInfo()));
        };
        r.fetchClientList = answer(&clients);
        r.fetchAccessCodeList = answer(&codes);
        r.fetchExpiredAccessCodeList = answer(&expired);
        const auto confirmed = [] { return base::Future<Reply>::value(reply(true)); };
        r.renameDevice = [confirmed](const std::string&, const std::string&) { return confirmed(); };
        r.unbindDevice = [confirmed](const std::string&) { return confirmed(); };
        r.renameClient = [confirmed](const std::string&, const std::string&, const std::string&) { return confirmed(); };
        r.removeClient = [confirmed](const std::string&, const std::string&, const std::string&) { return confirmed(); };
        r.generateAccessCode = [this](const std::string&) {
            ++generations;
            return base::Future<Reply>::value(reply(pending("NEWCODEA", 1800)));
        };
        r.updateAccessCodeAlias = [confirmed](const std::string&, const std::string&, const std::string&) {
            return confirmed();
        };
        r.deleteAccessCode = [confirmed](const std::string&, const std::string&) { return confirmed(); };
        r.clearExpiredAccessCodes = [confirmed](const std::string&) { return confirmed(); };
        return r;
    }

    void show(int width = 800) {
        bench.window().resize(width, 620);
        provideQmlSingleton(bench.engine(), navigator);
        provideQmlSingleton(bench.engine(), toast);
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        provideQmlSingleton(bench.engine(), binding);
        ASSERT_TRUE(load(QByteArray("Item { width: ") + QByteArray::number(width) + "; height: 620; NavigatorView {} }"));
        navigator.push(NewRoute{.name = QStringLiteral("/first"), .view = viewUrl("Rectangle { color: \"white\" }")});
        DeviceModelManual device;
        device.mac = kMac;
        opening = router.push(QStringLiteral("/deviceDetailPage"),
                              QVariantMap{{QStringLiteral("devieceModel"), QVariant::fromValue(device)}});
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("deviceDetailPage")) != nullptr; }));
        advance(600);
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));
    }
    DeviceDetailLogic& logic() const {
        return *qobject_cast<DeviceDetailLogic*>(router.find(QString::fromLatin1(kRegistration)));
    }
    bool loaded() {
        return test::runUntil([&] { return router.find(QString::fromLatin1(kRegistration)) &&
                                           !logic().isRequesting() && !logic().isLoading(); });
    }
    void tap(const QString& name) {
        QQuickItem* item = bench.item(name);
        ASSERT_TRUE(item && item->isVisible()) << name.toStdString();
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(item));
        clock.flush();
    }
    QString textOf(const QString& name) const {
        QQuickItem* item = bench.item(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    // Scrolls the page's list so that the item `name` starts 16 below the list's top, as far
    // as the content allows: the 620-high window shows only part of a loaded device.
    void scrollTo(const QString& name) {
        QQuickItem* list = bench.item(QStringLiteral("deviceDetailScroll"));
        QQuickItem* item = bench.item(name);
        ASSERT_TRUE(list && item) << name.toStdString();
        const double top = item->mapToItem(list, {0, 0}).y() + list->property("contentY").toDouble();
        const double end = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
        list->setProperty("contentY", std::clamp(top - 16, 0.0, end));
        advance(100);
        const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        ASSERT_TRUE(shown.contains(item->mapRectToScene(QRectF(0, 0, item->width(), std::min(item->height(), 40.0)))))
            << name.toStdString() << " is not in view";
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
    QPoint inside(const QString& name, QPointF at) const { return bench.item(name)->mapToScene(at).toPoint(); }
    QString topRoute() const { return navigator.top() ? navigator.top()->name() : QString(); }

    static constexpr const char* kRegistration = "DeviceDetailLogic";

    TranslationLibraryPort textPort{texts};
    Json clients = twoClients();
    Json codes;
    Json expired;
    bool holdInfo = false;
    bool failInfo = false;
    int generations = 0;
    std::vector<base::Completer<Reply>> heldInfo;
    std::vector<std::string> hub;
    OxAlertDialog alerts{navigator, clock};
    DeviceDetailPageBinding binding{DeviceDetailPageServices{
        .navigator = navigator,
        .alerts = alerts,
        .texts = textPort,
        .closeHubOverlaysBeforeReturn = [this] { hub.push_back("close overlays"); },
        .replaceWithHome =
            [this] {
                hub.push_back("replace /homePage");
                navigator.pushAndRemoveAll(NewRoute{.name = QStringLiteral("/homePage"),
                                                    .view = viewUrl("Rectangle { color: \"white\" }")});
            },
    }};
    base::Future<QVariant> opening;
    AppRouter router{navigator,
                     {{QString::fromLatin1(kRegistration),
                       [this](const QVariant& arguments) -> std::unique_ptr<QObject> {
                           auto made = std::make_unique<DeviceDetailLogic>(
                               DeviceDetailServices{.clock = clock,
                                                    .authStore = nullptr,
                                                    .networkStore = nullptr,
                                                    .toasts = toast,
                                                    .texts = textPort,
                                                    .connectivity = nullptr,
                                                    .closePage = [this](const std::string& result) {
                                                        navigator.pop(QString::fromStdString(result));
                                                    }},
                               requests(),
                               arguments.toMap().value(QStringLiteral("devieceModel")).value<DeviceModelManual>());
                           made->onInit();
                           return made;
                       }}},
                     [] { return 800.0; }};
};

TEST_F(DeviceDetailPageTest, WideFrameShowsTheCodesChipsClientsAndBasicInfo) {
    holdInfo = true;
    show();
    EXPECT_TRUE(bench.item(QStringLiteral("deviceDetailLoading"))->isVisible());
    bench.grab(QStringLiteral("wide_loading"));
    heldInfo.back().complete(reply(deviceInfo()));
    ASSERT_TRUE(loaded());
    advance(600);

    // "Back to Connect" sits in the window header; the column is 520 with 32 of padding.
    QQuickItem* back = bench.item(QStringLiteral("top-navigation-right-button"));
    ASSERT_TRUE(back && back->isVisible());
    EXPECT_LT(back->mapToScene({0, 0}).y(), 44);
    QQuickItem* section = bench.item(QStringLiteral("device-client-section"));
    EXPECT_DOUBLE_EQ(section->width(), 520 - 64);
    EXPECT_DOUBLE_EQ(section->mapToScene({0, 0}).x(), (800 - 520) / 2.0 + 32);
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("device-add-client"))->height(), 43);
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("device-unbind"))->height(), 48);

    // Two pending codes, in order, each with its countdown and actions.
    EXPECT_EQ(textOf(QStringLiteral("device-access-code-text-PENDINGA")), QStringLiteral("PEND-INGA"));
    EXPECT_EQ(textOf(QStringLiteral("device-access-code-countdown-PENDINGA")), QStringLiteral("Exp: 1m 05s"));
    EXPECT_EQ(textOf(QStringLiteral("device-access-code-countdown-PENDINGB")), QStringLiteral("Exp: 60m 00s"));
    EXPECT_TRUE(bench.item(QStringLiteral("device-access-code-share-PENDINGB")));
    EXPECT_LT(bench.item(QStringLiteral("device-access-code-PENDINGA"))->mapToScene({0, 0}).y(),
              bench.item(QStringLiteral("device-access-code-PENDINGB"))->mapToScene({0, 0}).y());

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

    // Two clients, the connected one first with the teal dot.
    EXPECT_EQ(textOf(QStringLiteral("device-client-title")), QStringLiteral("Client(2)"));
    EXPECT_LT(bench.item(QStringLiteral("device-client-item-c1"))->mapToScene({0, 0}).y(),
              bench.item(QStringLiteral("device-client-item-c2"))->mapToScene({0, 0}).y());
    EXPECT_FALSE(bench.item(QStringLiteral("device-basic-info-rows"))->isVisible());
    // The frame is a fixed window; the loaded content runs below it and scrolls.
    scrollTo(QStringLiteral("device-client-section"));
    const QImage closed = bench.grab(QStringLiteral("wide_codes_chips_clients_info_closed"));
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
    QQuickItem* list = bench.item(QStringLiteral("deviceDetailScroll"));
    list->setProperty("contentY", std::max(0.0, list->property("contentHeight").toDouble() - list->height()));
    advance(100);
    bench.grab(QStringLiteral("wide_info_open_unbind"));
}

TEST_F(DeviceDetailPageTest, NarrowFrameCarriesBackToConnectInTheTopBarAndAFailureOffersRetry) {
    failInfo = true;
    show(560);
    ASSERT_TRUE(test::runUntil([&] { return logic().feedbackState().has_value() && !logic().isRequesting(); }));
    advance(600);
    QQuickItem* back = bench.item(QStringLiteral("top-navigation-right-button"));
    ASSERT_TRUE(back && back->isVisible());
    EXPECT_GE(back->mapToScene({0, 0}).y(), 44) << "below the window header, in the top bar";
    EXPECT_TRUE(bench.item(QStringLiteral("device-detail-feedback"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("device-add-client"))->isVisible());
    bench.grab(QStringLiteral("narrow_failure"));

    failInfo = false;
    QQuickItem* retry = nullptr;
    for (QQuickItem* child : bench.item(QStringLiteral("device-detail-feedback"))->findChildren<QQuickItem*>()) {
        if (child->property("text").toString() == QString::fromStdString(logic().feedbackState()->actionText) &&
            child->isVisible()) {
            retry = child;
        }
    }
    ASSERT_TRUE(retry);
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(retry));
    ASSERT_TRUE(test::runUntil([&] { return !logic().feedbackState() && logic().deviceInfo(); }));
    advance(600);
    EXPECT_TRUE(bench.item(QStringLiteral("device-add-client"))->isVisible());
    bench.grab(QStringLiteral("narrow_loaded"));
}

TEST_F(DeviceDetailPageTest, TheEntryAndAnOpenQrDialogReachZeroInTheSameTickAndNoTimerIsLeft) {
    show();
    ASSERT_TRUE(loaded());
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

    // The dialog opened 600 ms after the list: both follow the one expiry on the clock.
    advance(63'000);
    EXPECT_TRUE(bench.item(QStringLiteral("device-access-code-qr-dialog")));
    EXPECT_TRUE(bench.item(QStringLiteral("device-access-code-PENDINGA")));
    advance(2'000);
    ASSERT_TRUE(untilGone(QStringLiteral("device-access-code-qr-dialog")));
    EXPECT_EQ(topRoute(), QStringLiteral("/deviceDetailPage"));
    ASSERT_FALSE(logic().pendingAccessCodes().empty());
    EXPECT_EQ(logic().pendingAccessCodes().front().code, "PENDINGB") << "the entry became a notice";
    EXPECT_EQ(logic().expiredAccessCodeNotices().front().code, "PENDINGA");

    navigator.pop();
    ASSERT_TRUE(untilGone(QStringLiteral("deviceDetailPage")));
    // Past any toast's time: a countdown's timer repeats, so one left behind would still be there.
    advance(10'000);
    EXPECT_EQ(clock.pendingTimers(), 0u) << "no countdown outlives the page";
}

TEST_F(DeviceDetailPageTest, AClientNameCannotBeBlankKeeps16CharactersWithoutChineseAndEnterConfirms) {
    show();
    ASSERT_TRUE(loaded());
    tap(QStringLiteral("device-add-client"));
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("device-client-name-dialog")) != nullptr; }));
    advance(400);
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("device-client-name-dialog"),
                                  QRectF((800 - 311) / 2.0, (620 - 218) / 2.0, 311, 218)));
    QQuickItem* input = bench.item(QStringLiteral("device-client-name-input-text"));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->property("text").toString(), QString::fromStdString(logic().nextClientName()));
    auto* state = qobject_cast<DeviceNameDialogState*>(navigator.top()->controller());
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
    EXPECT_EQ(navigator.top()->name(), QStringLiteral("/deviceClientNameDialog"));

    // A pasted 20-character name keeps 16; Chinese characters are dropped; the error clears.
    const QVariantMap pasted = state->edit(QStringLiteral("Kitchen \u5ba2\u5385Laptop-XYZ12"), 20);
    EXPECT_EQ(pasted.value(QStringLiteral("text")).toString(), QStringLiteral("Kitchen Laptop-X"));
    EXPECT_FALSE(state->showError());
    input->setProperty("text", pasted.value(QStringLiteral("text")));
    EXPECT_EQ(state->edit(QString(), 0).value(QStringLiteral("text")).toString(), QString());
    input->setProperty("text", QString());
    advance(16);
    EXPECT_EQ(textOf(QStringLiteral("device-client-name-input-hint")), QStringLiteral("max 16 characters"));

    state->edit(QStringLiteral("Den"), 3);
    input->setProperty("text", QStringLiteral("Den"));
    input->forceActiveFocus();
    QTest::keyClick(&bench.window(), Qt::Key_Return);
    clock.flush();
    ASSERT_TRUE(test::runUntil([&] { return generations == 1 && !logic().isGeneratingAccessCode(); }));
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("device-access-code-NEWCODEA")) != nullptr; }));
    EXPECT_EQ(logic().pendingAccessCodes().back().clientName, "Den");
}

TEST_F(DeviceDetailPageTest, WithFivePendingCodesAddClientShowsOnlyTheLimitDialog) {
    codes = Json::array();
    for (const char* code : {"CODEAAAA", "CODEBBBB", "CODECCCC", "CODEDDDD", "CODEEEEE"}) codes.push_back(pending(code, 600));
    show();
    ASSERT_TRUE(loaded());
    tap(QStringLiteral("device-add-client"));
    ASSERT_TRUE(test::runUntil([&] { return navigator.top()->name() != QStringLiteral("/deviceDetailPage"); }));
    EXPECT_EQ(bench.item(QStringLiteral("device-client-name-dialog")), nullptr);
    advance(400);
    EXPECT_EQ(textOf(QStringLiteral("title")), QStringLiteral("Activated Code First"));
    EXPECT_EQ(textOf(QStringLiteral("bodyText")),
              QStringLiteral("Please use the access code that has not yet been activated first."));
    bench.grab(QStringLiteral("limit_dialog"));
    EXPECT_EQ(generations, 0);
}

TEST_F(DeviceDetailPageTest, TheExpiredCodesNoticeReadsOkInChineseToo) {
    language.setLanguage(u"zh");
    show();
    ASSERT_TRUE(loaded());
    tap(QStringLiteral("device-expired-code-info"));
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("confirmButton")) != nullptr; }));
    advance(400);
    EXPECT_EQ(textOf(QStringLiteral("confirmButton")), QStringLiteral("OK"));
    EXPECT_EQ(textOf(QStringLiteral("title")), QString::fromStdString(textPort.translate("device_expiredCodeTitle")));
    bench.grab(QStringLiteral("expired_notice_zh"));
}

TEST_F(DeviceDetailPageTest, BackToConnectClosesTheHubsOverlaysThenLeavesOnlyTheHome) {
    show();
    ASSERT_TRUE(loaded());
    tap(QStringLiteral("top-navigation-right-button"));
    EXPECT_EQ(hub, (std::vector<std::string>{"close overlays", "replace /homePage"}));
    ASSERT_EQ(navigator.stack().size(), 1u);
    EXPECT_EQ(topRoute(), QStringLiteral("/homePage"));
}

}  // namespace
}  // namespace lumvale
