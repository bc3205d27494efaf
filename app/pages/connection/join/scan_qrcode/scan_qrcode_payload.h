#pragma once
// The rule that turns the text of a scanned QR code into an access code.
#include <QString>

#include <optional>

namespace lumvale {

enum class ScanQrcodePayloadKind { accessCode, invalid };

// Immutable value. Safe to copy between threads; holds no reference to the scanned text.
class ScanQrcodePayload {
public:
    // A scanned text is stricter than a typed code: any digit anywhere makes it invalid, and only
    // exactly eight letters (with any separators between them) give a code. Never fails.
    static ScanQrcodePayload parse(const QString& text);
    static ScanQrcodePayload accessCode(const QString& code);
    static const ScanQrcodePayload invalid;

    ScanQrcodePayloadKind kind() const { return kind_; }
    // The normalised eight-letter code; absent when the payload is invalid.
    const std::optional<QString>& code() const { return code_; }

private:
    ScanQrcodePayload(ScanQrcodePayloadKind kind, std::optional<QString> code)
        : kind_(kind), code_(std::move(code)) {}

    ScanQrcodePayloadKind kind_;
    std::optional<QString> code_;
};

}  // namespace lumvale
