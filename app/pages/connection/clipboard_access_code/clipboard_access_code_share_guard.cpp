/*
 * Decides whether clipboard text is an invitation to pass over, from two memories: codes shared
 * recently, each with an expiry, and the fingerprint of the invitation found on the clipboard at
 * the last share. `prepare` fills both, and `shouldIgnore` reads them and also clears out what no
 * longer applies.
 */
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_share_guard.h"

#include "app/common/clipboard_text_reader.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_invitation.h"

#include <algorithm>

namespace lumvale {

ClipboardAccessCodeShareGuard::ClipboardAccessCodeShareGuard(ClipboardTextReader& clipboard, base::Clock& clock)
    : _clipboard(clipboard), _clock(clock) {}

void ClipboardAccessCodeShareGuard::_rememberSharedCode(const QString& invitationText, base::Duration validity) {
    const auto invitation = ClipboardAccessCodeInvitation::tryParse(invitationText);
    if (!invitation) return;
    // A code shared again loses its old entry and goes to the back with a new expiry, which keeps
    // the list free of duplicates and its front the oldest share.
    std::erase_if(_sharedCodeExpiries, [&](const auto& entry) { return entry.first == invitation->code(); });
    _sharedCodeExpiries.emplace_back(invitation->code(), _clock.now() + validity);
    while (_sharedCodeExpiries.size() > kMaxSharedCodes) _sharedCodeExpiries.erase(_sharedCodeExpiries.begin());
}

base::Future<void> ClipboardAccessCodeShareGuard::prepare(QString invitationText, base::Duration validity) {
    // A count, not a flag: prepares can overlap while waiting for the clipboard, and the first to
    // end must not lift the block for the others.
    ++_pendingPrepareCount;
    try {
        _rememberSharedCode(invitationText, validity);
    } catch (...) {
        --_pendingPrepareCount;
        throw;
    }
    std::optional<QString> fingerprint;
    try {
        const base::Future<QString> read = _clipboard.readText();
        const QString text = co_await read;
        if (const auto onClipboard = ClipboardAccessCodeInvitation::tryParse(text)) {
            fingerprint = onClipboard->fingerprint();
        }
    } catch (...) {
        // The share goes on; only the share-time invitation is not known.
    }
    _clipboardFingerprintAtShare = std::move(fingerprint);
    --_pendingPrepareCount;
}

bool ClipboardAccessCodeShareGuard::shouldIgnore(const QString& clipboardText) {
    if (_pendingPrepareCount > 0) return true;
    const auto invitation = ClipboardAccessCodeInvitation::tryParse(clipboardText);
    if (_clipboardFingerprintAtShare) {
        if (invitation && invitation->fingerprint() == *_clipboardFingerprintAtShare) return true;
        // Other text, even text that is no invitation, ends this memory for good; copying the
        // earlier invitation again is then judged by its code alone.
        _clipboardFingerprintAtShare.reset();
    }
    const auto now = _clock.now();
    std::erase_if(_sharedCodeExpiries, [&](const auto& entry) { return entry.second <= now; });
    return invitation && std::any_of(_sharedCodeExpiries.begin(), _sharedCodeExpiries.end(),
                                     [&](const auto& entry) { return entry.first == invitation->code(); });
}

}  // namespace lumvale
