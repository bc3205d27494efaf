#pragma once
// Copies the diagnostic records that the native scanner queued into the log:
// one line "NativeActivity " + the record as JSON per record, then a flush when
// at least one came. The records are the native side's own, so every field
// (in nested maps too) passes the same redaction as the in-app scanner lines:
// a value under a key that suggests a secret, a path or raw scanned content is
// written as "<redacted>".
//
// Thread rule: UI thread. It does not redact secrets under innocent field
// names, and it writes nothing when the drain fails (the error is passed on).
#include "app/pages/connection/join/scan_qrcode/native_qr_scanner_bridge.h"
#include "base/async/future.h"

#include <QString>

#include <functional>
#include <string>

namespace lumvale {

class NativeQrScannerDiagnosticsSync {
public:
    using WriteLine = std::function<void(const QString& line)>;
    using FlushLog = std::function<base::Future<void>()>;

    NativeQrScannerDiagnosticsSync(NativeQrScannerBridge& bridge, WriteLine writeLine, FlushLog flushLog);

    base::Future<void> run();

    // The record as one line of compact JSON, redacted.
    static std::string recordJson(const engine::EncodableMap& record);

private:
    NativeQrScannerBridge& _bridge;
    WriteLine _writeLine;
    FlushLog _flushLog;
};

}  // namespace lumvale
