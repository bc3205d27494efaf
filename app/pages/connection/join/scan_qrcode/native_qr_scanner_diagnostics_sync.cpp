/*
 * Drains the scanner's queued records through the bridge, turns each into redacted JSON and passes
 * it to the log writer. `mapJson` and `toJson` call each other, so redaction and number handling
 * reach maps and lists at any depth. The bridge is held by reference and must outlive this object,
 * which in turn must outlive a running `run`.
 */
#include "app/pages/connection/join/scan_qrcode/native_qr_scanner_diagnostics_sync.h"

#include "app/utils/logan/logan_json.h"
#include "app/widgets/qr_scanner_diagnostics.h"

#include <cmath>

namespace lumvale {
namespace {

template <class Number>
base::Json numbers(const std::vector<Number>& values) {
    base::Json list = base::Json::array();
    for (const Number value : values) list.push_back(value);
    return list;
}

base::Json toJson(const engine::EncodableValue& value);

base::Json mapJson(const engine::EncodableMap& map) {
    base::Json object = base::Json::object();
    for (const auto& [key, entry] : map) {
        const std::string name = nativeRecordKeyText(key);
        // The key is judged before its value is converted, so a redacted key hides a whole nested
        // map or list. Assignment by name means that of two keys with the same text, the later
        // entry wins.
        object[name] = QrScannerDiagnostics::isRedacted(QString::fromStdString(name)) ? base::Json("<redacted>")
                                                                                       : toJson(entry);
    }
    return object;
}

base::Json toJson(const engine::EncodableValue& value) {
    return std::visit(
        [](const auto& held) -> base::Json {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no NaN or infinity, so such a number becomes null; in the real-number
                // lists below, [1.5, NaN] becomes [1.5, null] and keeps its length.
                return std::isfinite(held) ? base::Json(held) : base::Json(nullptr);
            } else if constexpr (std::is_same_v<T, std::vector<double>> || std::is_same_v<T, std::vector<float>>) {
                base::Json list = base::Json::array();
                for (const auto real : held) list.push_back(std::isfinite(real) ? base::Json(real) : base::Json(nullptr));
                return list;
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>> ||
                                 std::is_same_v<T, std::vector<std::int32_t>> ||
                                 std::is_same_v<T, std::vector<std::int64_t>>) {
                return numbers(held);
            } else if constexpr (std::is_same_v<T, engine::EncodableList>) {
                base::Json list = base::Json::array();
                for (const engine::EncodableValue& element : held) list.push_back(toJson(element));
                return list;
            } else if constexpr (std::is_same_v<T, engine::EncodableMap>) {
                return mapJson(held);
            } else {
                // Any type added to the variant lands here unless it gets its own branch, and must
                // then convert to Json by itself.
                return held;  // bool, integers, text
            }
        },
        value.variant());
}

}  // namespace

NativeQrScannerDiagnosticsSync::NativeQrScannerDiagnosticsSync(NativeQrScannerBridge& bridge, WriteLine writeLine,
                                                               FlushLog flushLog)
    : _bridge(bridge), _writeLine(std::move(writeLine)), _flushLog(std::move(flushLog)) {}

std::string NativeQrScannerDiagnosticsSync::recordJson(const engine::EncodableMap& record) {
    return logan_json::encode(mapJson(record));
}

base::Future<void> NativeQrScannerDiagnosticsSync::run() {
    const std::vector<engine::EncodableMap> records = co_await _bridge.drainDiagnostics();
    // Lines are written in the order the records were drained, and the single flush waits until
    // all are handed over. An empty drain skips the flush.
    for (const engine::EncodableMap& record : records) {
        _writeLine(QStringLiteral("NativeActivity ") + QString::fromStdString(recordJson(record)));
    }
    if (!records.empty()) co_await _flushLog();
}

}  // namespace lumvale
