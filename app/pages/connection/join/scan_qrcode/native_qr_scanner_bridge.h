#pragma once
// The client of the platform's own full-screen QR scanner. No desktop host serves its
// channel, so there every call fails with the missing-handler error.
#include "base/async/future.h"
#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"
#include "engine/method_channel.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace lumvale {

// What the scan page hands the scanner; sent as a map with these keys in this order.
struct NativeQrScannerConfig {
    QString sessionId;
    QString title;
    QString albumLabel;
    QString flashlightLabel;
    QString helpTitle;
    QString helpContent;
    QString gotItLabel;
    QString invalidCodeMessage;
    QString analyzingImageLabel;

    engine::EncodableValue toMap() const;
};

enum class NativeQrScannerStatus { scanned, galleryRequested, cancelled, permissionDenied, error };

struct NativeQrScannerResult {
    NativeQrScannerStatus status = NativeQrScannerStatus::error;
    std::optional<QString> normalizedAccessCode;
    std::optional<QString> errorCode;

    // An unknown or missing "status" is error. Throws std::invalid_argument when the reply is
    // not a map or a code is neither a text nor absent.
    static NativeQrScannerResult fromReply(const engine::EncodableValue& reply);
};

// A map key of a native record as text: texts as they are, numbers and flags written out.
std::string nativeRecordKeyText(const engine::EncodableValue& key);

// Thread rule: UI thread. Each scan page owns its own bridge: the busy flag guards only the
// scans of this bridge. It does not check the code the scanner hands back.
class NativeQrScannerBridge {
public:
    static constexpr const char* kChannelName = "com.ostrane.lumvale/qr_scanner";

    explicit NativeQrScannerBridge(engine::BinaryMessenger& messenger);

    // Fails with std::logic_error("scanner_busy") while a scan of this bridge runs.
    base::Future<NativeQrScannerResult> startScan(NativeQrScannerConfig config);
    // The diagnostic records queued since the last drain; the maps only, keys as texts.
    base::Future<std::vector<engine::EncodableMap>> drainDiagnostics();

    bool isBusy() const { return _busy; }

private:
    engine::MethodChannel _channel;
    bool _busy = false;
};

}  // namespace lumvale
