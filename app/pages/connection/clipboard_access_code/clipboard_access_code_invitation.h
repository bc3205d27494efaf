#pragma once
// An invitation: a free-form text passed between users through any text
// channel that carries one 8-character access code on a "#<label>: CODE" line.
#include <QString>

#include <optional>

namespace lumvale {

// Immutable parsed invitation. `fingerprint` recognises the same invitation
// again: it covers the whole normalised text, so two wordings of one code
// differ while transit damage (line ends, no-break spaces, escapes) does not.
// Thread rule: a plain value; `tryParse` is pure and may run on any thread.
class ClipboardAccessCodeInvitation {
public:
    // The invitation `text` carries, or none. Never fails, logs nothing.
    static std::optional<ClipboardAccessCodeInvitation> tryParse(const QString& text);

    // Undoes what messengers, editors and input methods do to a text on its way.
    static QString _normalizeInvitationText(const QString& text);

    // Exactly 8 characters of A-Z and 0-9.
    const QString& code() const { return _code; }
    // Lower-case hexadecimal SHA-256 of the normalised text's UTF-8 bytes.
    const QString& fingerprint() const { return _fingerprint; }

    bool operator==(const ClipboardAccessCodeInvitation&) const = default;

private:
    // Where the label of a trimmed `line` ends (just after its colon), or -1 when the
    // line is no label line.
    static qsizetype _accessCodeLabel(const QString& line);
    // The code of a trimmed label line, or none when no valid code follows its label.
    static std::optional<QString> _accessCodeLine(const QString& line);

    ClipboardAccessCodeInvitation(QString code, QString fingerprint)
        : _code(std::move(code)), _fingerprint(std::move(fingerprint)) {}

    QString _code;
    QString _fingerprint;
};

}  // namespace lumvale
