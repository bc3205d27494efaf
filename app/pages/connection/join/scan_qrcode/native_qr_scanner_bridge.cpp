/*
 * Turns scanner settings into a channel call and the loosely typed reply back into a checked
 * result. A scan sets the busy flag, sends the config as a map, and reads the reply field by field
 * once it arrives. Draining diagnostics is a separate call that neither reads nor sets that flag,
 * so it can overlap a scan.
 */
#include "app/pages/connection/join/scan_qrcode/native_qr_scanner_bridge.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace lumvale {

namespace {

// A missing key and an explicit null both give nullopt; a value of another type throws rather than
// passing as absent.
std::optional<QString> optionalText(const engine::EncodableValue& reply, std::string_view key) {
    const engine::EncodableValue* value = reply.find(key);
    if (value == nullptr || value->isNull()) return std::nullopt;
    const auto* text = value->getIf<std::string>();
    if (text == nullptr) throw std::invalid_argument("scanner reply field " + std::string(key) + " is not a text");
    return QString::fromStdString(*text);
}

}  // namespace

// Different keys can end up with the same text: integer 7 and text "7" both give "7", and every
// list or map used as a key gives "<value>".
std::string nativeRecordKeyText(const engine::EncodableValue& key) {
    if (const auto* text = key.getIf<std::string>()) return *text;
    if (const std::optional<int64_t> number = key.asInt()) return std::to_string(*number);
    if (const auto* flag = key.getIf<bool>()) return *flag ? "true" : "false";
    if (const auto* real = key.getIf<double>()) return QString::number(*real).toStdString();
    if (key.isNull()) return "null";
    return "<value>";
}

engine::EncodableValue NativeQrScannerConfig::toMap() const {
    const std::array<std::pair<const char*, const QString*>, 9> fields{{
        {"sessionId", &sessionId},
        {"title", &title},
        {"albumLabel", &albumLabel},
        {"flashlightLabel", &flashlightLabel},
        {"helpTitle", &helpTitle},
        {"helpContent", &helpContent},
        {"gotItLabel", &gotItLabel},
        {"invalidCodeMessage", &invalidCodeMessage},
        {"analyzingImageLabel", &analyzingImageLabel},
    }};
    engine::EncodableMap map;
    for (const auto& [key, value] : fields) map.emplace_back(key, value->toStdString());
    return map;
}

NativeQrScannerResult NativeQrScannerResult::fromReply(const engine::EncodableValue& reply) {
    if (!reply.is<engine::EncodableMap>()) throw std::invalid_argument("scanner reply is not a map");
    static const std::array<std::pair<const char*, NativeQrScannerStatus>, 5> statuses{{
        {"scanned", NativeQrScannerStatus::scanned},
        {"galleryRequested", NativeQrScannerStatus::galleryRequested},
        {"cancelled", NativeQrScannerStatus::cancelled},
        {"permissionDenied", NativeQrScannerStatus::permissionDenied},
        {"error", NativeQrScannerStatus::error},
    }};
    // The status starts as error and changes only on an exact name match, so "Scanned" or a
    // non-text status stays error without throwing. The two codes below are stricter and throw on
    // a wrong type.
    NativeQrScannerResult result;
    if (const engine::EncodableValue* status = reply.find("status")) {
        if (const auto* name = status->getIf<std::string>()) {
            for (const auto& [statusName, value] : statuses)
                if (*name == statusName) result.status = value;
        }
    }
    result.normalizedAccessCode = optionalText(reply, "normalizedAccessCode");
    result.errorCode = optionalText(reply, "errorCode");
    return result;
}

NativeQrScannerBridge::NativeQrScannerBridge(engine::BinaryMessenger& messenger)
    : _channel(messenger, kChannelName) {}

base::Future<NativeQrScannerResult> NativeQrScannerBridge::startScan(NativeQrScannerConfig config) {
    if (_busy) throw std::logic_error("scanner_busy");
    // Set before the first wait, so a second call during the scan meets the check above. The
    // release guard is declared after that check; otherwise a refused call would clear the flag of
    // the scan still running.
    _busy = true;
    // Cleared however the call ends; the page that owns this bridge outlives its scans.
    struct BusyRelease {
        bool& busy;
        ~BusyRelease() { busy = false; }
    } release{_busy};
    const engine::EncodableValue reply = co_await _channel.invokeMethod("startScan", config.toMap());
    // A null reply must be caught here, since `fromReply` throws on anything but a map. The result
    // keeps its default error status and adds the code.
    if (reply.isNull()) {
        NativeQrScannerResult empty;
        empty.errorCode = QStringLiteral("empty_result");
        co_return empty;
    }
    co_return NativeQrScannerResult::fromReply(reply);
}

base::Future<std::vector<engine::EncodableMap>> NativeQrScannerBridge::drainDiagnostics() {
    const engine::EncodableValue reply = co_await _channel.invokeMethod("drainDiagnostics");
    std::vector<engine::EncodableMap> records;
    const auto* list = reply.getIf<engine::EncodableList>();
    if (list == nullptr) co_return records;
    for (const engine::EncodableValue& element : *list) {
        const auto* map = element.getIf<engine::EncodableMap>();
        if (map == nullptr) continue;
        engine::EncodableMap record;
        // Appending keeps entries whose keys become equal. Only the record's own keys are
        // converted; maps nested in the values keep theirs as they came.
        for (const auto& [key, value] : *map) record.emplace_back(nativeRecordKeyText(key), value);
        records.push_back(std::move(record));
    }
    co_return records;
}

}  // namespace lumvale
