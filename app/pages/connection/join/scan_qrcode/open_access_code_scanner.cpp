/*
 * Pushes the scan route, waits for it to close, lets one more frame be drawn and only then answers
 * the caller. The route's untyped result is narrowed here, so the caller gets either a non-empty
 * string or none.
 */
#include "app/pages/connection/join/scan_qrcode/open_access_code_scanner.h"

#include "app/pages/connection/join/enter_page_type.h"
#include "app/utils/logan/logan.h"

#include <QVariantMap>

#include <string>

namespace lumvale {
namespace {

// Kept out of the coroutine: g++ 12 cannot copy the literals' arrays into its frame.
base::Future<QVariant> openScanPage(AppRouter& router, bool allowNativeActivity) {
    return router.push(QStringLiteral("/scanQrcodePage"),
                       QVariantMap{{QStringLiteral("shouldRequest"), true},
                                   {QStringLiteral("type"), QVariant::fromValue(EnterPageType::normal)},
                                   {QStringLiteral("allowNativeActivity"), allowNativeActivity}});
}

// Only a real QString counts: a number would convert to text but is answered as none, like the
// null value of a page closed without a code. The log says whether a code came, not which.
std::optional<QString> logReturnedCode(const QVariant& result) {
    const QString code = result.typeId() == QMetaType::QString ? result.toString() : QString();
    Logan::code(std::string("scanner route returned hasCode=") + (code.isEmpty() ? "false" : "true"), true,
                std::string("ScanQrcode"));
    if (code.isEmpty()) return std::nullopt;
    return code;
}

}  // namespace

base::Future<std::optional<QString>> openAccessCodeScanner(AppRouter& router, AfterNextFrameScheduler afterNextFrame,
                                                           bool allowNativeActivity) {
    const QVariant result = co_await openScanPage(router, allowNativeActivity);
    // The callback completes its own copy of the completer, which ends the wait on the local one's
    // future.
    base::Completer<void> drawn;
    afterNextFrame([drawn]() mutable { drawn.complete(); });
    co_await drawn.future();
    co_return logReturnedCode(result);
}

}  // namespace lumvale
