/*
 * Resolves a route name to its table row and turns the caller's loosely typed arguments into the
 * property map its screen receives. appPageFor picks a row, and the row's reader, when it has one,
 * narrows the arguments to a map before checking single values. Readers treat a wrong type in one
 * of two ways: a lenient argument falls back to null, a default or its text, while a strict one
 * throws InvalidRouteArgument. The rows are compile-time constants and nothing here changes after
 * start, so no order of calls is needed and references to rows stay valid for the whole run.
 */
#include "app/routes/app_routes.h"

#include "app/network/_models/network_scan_simple_info.h"
#include "app/pages/connection/hub/enums.h"
#include "app/pages/connection/join/enter_page_type.h"
#include "app/pages/device/device_list/device_model_manual.h"
#include "app/pages/splash/splash/launch_decision.h"

#include <QMetaType>
#include <QStringList>

#include <array>

namespace lumvale {

namespace {

using Registration = RouteRegistration;

// Compares the exact stored type and never converts. An int 1 is therefore not a bool, although
// QVariant could turn it into one.
bool holds(const QVariant& value, QMetaType type) { return value.metaType() == type; }

template <class T>
bool holds(const QVariant& value) {
    return holds(value, QMetaType::fromType<T>());
}

// QVariantMap::value returns an invalid variant for a missing key, so an absent key and an
// explicit nullptr count as the same thing. An empty string is still a string and not null here.
bool isNull(const QVariant& value) { return !value.isValid() || holds<std::nullptr_t>(value); }

// Lists the accepted types one by one, because a conversion test would also let bools and numeric
// strings through.
bool isNumber(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

// The arguments as a map; anything else reads as a map without keys.
QVariantMap mapOf(const QVariant& arguments) {
    return holds<QVariantMap>(arguments) ? arguments.toMap() : QVariantMap();
}

// The value when it is a T, else null.
template <class T>
QVariant valueIf(const QVariant& value) {
    // The fallback is a valid variant that holds nullptr, not an invalid one, so the key reaches
    // the screen with an explicit null.
    return holds<T>(value) ? value : QVariant::fromValue(nullptr);
}

// Only a real bool overrides the fallback: with a fallback of true, false gives false, but an int
// 0 or the string "false" gives true.
QVariant boolOr(const QVariant& value, bool fallback) { return holds<bool>(value) ? value.toBool() : fallback; }

// Mixes both policies: "pageUI" and "scannedAccessCode" of a wrong type quietly become null, while
// a wrong "clipboardAccessCode" is the caller's fault and throws. Arguments that are not a map
// give three nulls.
QVariantMap readHome(const QVariant& arguments, const RouteScreenMetrics&) {
    const QVariantMap map = mapOf(arguments);
    const QVariant clipboard = map.value(QStringLiteral("clipboardAccessCode"));
    // Null is tested first because leaving the key out is allowed. A number such as 42 passes
    // neither test and throws.
    if (!isNull(clipboard) && !holds<QString>(clipboard)) {
        throw InvalidRouteArgument(QStringLiteral("\"/homePage\" argument \"clipboardAccessCode\" must be a string or "
                                                "null, got %1")
                                     .arg(QString::fromUtf8(clipboard.typeName()))
                                     .toStdString());
    }
    // All three keys are present in every result. The clipboard value is a string or null by now,
    // so valueIf only turns a missing value into an explicit nullptr.
    return {
        {QStringLiteral("pageUI"), valueIf<PageStatus>(map.value(QStringLiteral("pageUI")))},
        {QStringLiteral("scannedAccessCode"), valueIf<QString>(map.value(QStringLiteral("scannedAccessCode")))},
        {QStringLiteral("clipboardAccessCode"), valueIf<QString>(clipboard)},
    };
}

// Nothing throws here, and both flags default to true. Arguments of {"shouldRequest": false} give
// shouldRequest=false and allowNativeActivity=true; no arguments at all give true for both.
QVariantMap readScanQrcode(const QVariant& arguments, const RouteScreenMetrics&) {
    // "type" is accepted and not passed on: the scan page does not use it.
    const QVariantMap map = mapOf(arguments);
    return {
        {QStringLiteral("shouldRequest"), boolOr(map.value(QStringLiteral("shouldRequest")), true)},
        {QStringLiteral("allowNativeActivity"), boolOr(map.value(QStringLiteral("allowNativeActivity")), true)},
    };
}

QVariantMap readConnectingNetwork(const QVariant& arguments, const RouteScreenMetrics&) {
    // "infoM" is the controller's to read; the opening only holds callers to its type.
    const QVariantMap map = mapOf(arguments);
    const QVariant infoM = map.value(QStringLiteral("infoM"));
    // A missing "infoM" passes, unlike the device in readDeviceDetail, which is required.
    if (!isNull(infoM) && !holds<NetworkScanSimpleInfo>(infoM)) {
        throw InvalidRouteArgument(
            QStringLiteral("\"/connectingNetworkPage\" argument \"infoM\" must be a NetworkScanSimpleInfo or null, got %1")
                .arg(QString::fromUtf8(infoM.typeName()))
                .toStdString());
    }
    // Only "type" goes to the screen, and a value that is not an EnterPageType becomes null
    // instead of throwing.
    return {{QStringLiteral("type"), valueIf<EnterPageType>(map.value(QStringLiteral("type")))}};
}

QVariantMap readDeviceDetail(const QVariant& arguments, const RouteScreenMetrics&) {
    // The controller reads the device; the opening only holds callers to the contract.
    const QVariant model = mapOf(arguments).value(QStringLiteral("devieceModel"));
    // Null is not accepted here: opening the route without arguments, or with a map that lacks the
    // key, throws as well. The key's spelling is part of the contract with callers and must match
    // theirs exactly.
    if (!holds<QVariantMap>(arguments) || !holds<DeviceModelManual>(model)) {
        // The message names the type at the level that failed: that of the arguments when they are
        // not a map, otherwise that of the model inside it.
        throw InvalidRouteArgument(
            QStringLiteral("\"/deviceDetailPage\" needs a map whose \"devieceModel\" is a DeviceModelManual, got %1")
                .arg(QString::fromUtf8(holds<QVariantMap>(arguments) ? model.typeName() : arguments.typeName()))
                .toStdString());
    }
    // An empty map is the success result, as the screen itself gets no values from this route.
    return {};
}

QVariantMap readSideSlide(const QVariant& arguments, const RouteScreenMetrics& screen) {
    const QVariant width = mapOf(arguments).value(QStringLiteral("width"));
    // An int 300 becomes 300.0, while the string "300", a bool or a missing width gives the full
    // screen width.
    return {{QStringLiteral("width"), isNumber(width) ? width.toDouble() : screen.width}};
}

// A missing or null "fromPage" becomes an empty string, so the screen gets a string in every case
// and needs no null check. Other types throw.
QVariantMap readDeviceGuide(const QVariant& arguments, const RouteScreenMetrics&) {
    const QVariant fromPage = mapOf(arguments).value(QStringLiteral("fromPage"));
    if (!isNull(fromPage) && !holds<QString>(fromPage)) {
        throw InvalidRouteArgument(QStringLiteral("\"/deviceGuidePage\" argument \"fromPage\" must be a string, got %1")
                                       .arg(QString::fromUtf8(fromPage.typeName()))
                                       .toStdString());
    }
    return {{QStringLiteral("fromPage"), isNull(fromPage) ? QString() : fromPage.toString()}};
}

// Accepts values of whatever type: 42 as a title becomes "42", and a missing title or url becomes
// an empty string.
QVariantMap readWeb(const QVariant& arguments, const RouteScreenMetrics&) {
    const QVariantMap map = mapOf(arguments);
    const auto text = [&](const QString& key) {
        const QVariant value = map.value(key);
        return isNull(value) ? QString() : value.toString();
    };
    return {{QStringLiteral("title"), text(QStringLiteral("title"))}, {QStringLiteral("url"), text(QStringLiteral("url"))}};
}

constexpr std::string_view stub = kRouteStubView;

// The order is the application's route order.
constexpr std::array<AppPage, 32> kPages{{
    {"/splashPage", "SplashPage", "SplashPage", Registration::lazy, "SplashLogic"},
    // "type" (an OldType) is accepted; the welcome screen does not read it.
    {"/welcomeFirstPage", "WelcomeFirstPage", "WelcomeFirstPage", Registration::lazy, "WelcomeFirstLogic"},
    {"/loginPage", "LoginHomePage", "LoginHomePage", Registration::eager, "LoginHomeLogic"},
    {"/loginUserNamePage", "LoginHomePage", "LoginHomePage", Registration::eager, "LoginHomeLogic"},
    {"/signUpPage", "SignUpPage", "SignUpPage", Registration::lazy, "SignUpLogic"},
    {"/forgetPasswordPage", "ForgetPasswordPage", "ForgetPasswordPage", Registration::lazy, "ForgetPasswordLogic"},
    {"/bindEmailPage", "BindEmailPage", "BindEmailPage", Registration::lazy, "BindEmailLogic"},
    {"/enterCodePage", "EnterCodePage", "EnterCodePage", Registration::lazy, "EnterCodeLogic"},
    {"/enterAccountPage", "EnterAccountPage", "EnterAccountPage", Registration::lazy, "EnterAccountLogic"},
    {"/twoFactorAuthPage", "TwoFactorAuthPage", "TwoFactorAuthPage", Registration::lazy, "TwoFactorAuthLogic"},
    {"/homePage", "StartPage", "StartPage", Registration::lazy, "StartLogic", readHome},
    {"/scanQrcodePage", "ScanQrcodePage", "ScanQrcodePage", Registration::eager, "ScanQrcodeLogic", readScanQrcode},
    {"/connectingNetworkPage", "ConnectingNetworkPage", "ConnectingNetworkPage", Registration::lazy, "ConnectingNetworkLogic",
     readConnectingNetwork},
    {"/deviceListPage", "DevieceListPage", "DevieceListPage", Registration::lazy, "DeviceListLogic"},
    {"/deviceDetailPage", "DevieceDetailPage", "DevieceDetailPage", Registration::lazy, "DeviceDetailLogic", readDeviceDetail},
    {"/resetPasswordFirstPage", "ResetPasswordPage", "ResetPasswordPage", Registration::lazy, "ResetPasswordFirstLogic"},
    {"/resetPasswordSecondPage", "ResetPasswordSecondPage", "ResetPasswordSecondPage", Registration::lazy, "ResetPasswordSecondLogic"},
    {"/bindingCodePage", "BindingCodePage", "BindingCodePage", Registration::lazy, "BindingCodeLogic"},
    {"/feedbackReportPage", "FeedbackReportPage", "FeedbackReportPage", Registration::lazy, "FeedbackReportLogic"},
    {"/connectionSpeedTestPage", "ConnectionSpeedTestPage", "ConnectionSpeedTestPage", Registration::lazy,
     "ConnectionSpeedTestLogic"},
    {"/advancedSettingsPage", "AdvancedSettingsPage", "AdvancedSettingsPage", Registration::none, ""},
    {"/settingsPage", "SettingPageView", "SettingPageView", Registration::lazy, "SettingLogic"},
    {"/accountsPage", "AccountsPage", "AccountsPage", Registration::lazy, "AccountsLogic"},
    {"/editEmailPage", "EditEmailPage", "EditEmailPage", Registration::lazy, "EditEmailLogic"},
    {"/editNamePage", "EditNamePage", "EditNamePage", Registration::lazy, "EditNameLogic"},
    {"/deleteAccountPage", "DeleteAccountPage", "DeleteAccountPage", Registration::lazy, "DeleteAccountLogic"},
    {"/aboutPage", "AboutPage", "AboutPage", Registration::lazy, "AboutLogic"},
    {"/securityPage", "SecurityPage", "SecurityPage", Registration::lazy, "SecurityLogic"},
    {"/deviceGuidePage", "DevieceGuidePage", "DevieceGuidePage", Registration::lazy, "DeviceGuideLogic",
     readDeviceGuide},
    {"/sideSlidePage", "SideSlidePage", "SideSlidePage", Registration::lazy, "SideSlideLogic", readSideSlide},
    {"/logShowPage", "LogShowPage", "LogShowPage", Registration::lazy, "LogShowLogic"},
    {"/webPage", "WebPages", "WebPages", Registration::lazy, "WebPageLogic", readWeb},
}};

// Kept apart from kPages, so appPages() does not list it. Looking up "/notFound" misses the table
// like an unknown name does and ends at this same row.
constexpr AppPage kUnknownRoute{"/notFound", "Page404", "Page404", Registration::lazy, "NotFoundLogic"};

// Null is handled first, then the enums, which print as type and name so that they can be told
// from plain strings in the line. What remains relies on QVariant's own text, which is empty for a
// type without a string conversion.
QString valueText(const QVariant& value) {
    if (isNull(value)) return QStringLiteral("null");
    if (holds<PageStatus>(value)) {
        return QStringLiteral("PageStatus.") + QString::fromUtf8(pageStatusName(value.value<PageStatus>()));
    }
    if (holds<EnterPageType>(value)) {
        return QStringLiteral("EnterPageType.") + QString::fromUtf8(enterPageTypeName(value.value<EnterPageType>()));
    }
    if (holds<OldType>(value)) return QStringLiteral("OldType.") + QString::fromUtf8(oldTypeName(value.value<OldType>()));
    if (holds<bool>(value)) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

}  // namespace

std::span<const AppPage> appPages() { return kPages; }

const AppPage& unknownRoute() { return kUnknownRoute; }

// Compares the whole name byte by byte, case included: "/homePage" finds its row, while
// "/HomePage" or "/homePage/" gets the fallback. A lookup therefore has no failure for callers to
// handle.
const AppPage& appPageFor(const QString& name) {
    // Table names are UTF-8 views, so the name is converted once before the loop. The buffer must
    // outlive the comparisons, which only view it.
    const QByteArray wanted = name.toUtf8();
    // The loop variable has to be a reference: the function returns it, and a copy would be gone
    // once the caller used it.
    for (const AppPage& page : kPages) {
        if (page.name == std::string_view(wanted.constData(), wanted.size())) return page;
    }
    return kUnknownRoute;
}

// QMap iterates in key order, so the line does not depend on how a reader listed its values.
// readHome's result with only a scanned code "abc" reads "clipboardAccessCode=null, pageUI=null,
// scannedAccessCode=abc". An empty map gives an empty string, and separators inside values are not
// escaped.
QString describeRouteValues(const QVariantMap& values) {
    QStringList parts;
    for (auto it = values.begin(); it != values.end(); ++it) parts.append(it.key() + QLatin1Char('=') + valueText(it.value()));
    return parts.join(QStringLiteral(", "));
}

}  // namespace lumvale
