#pragma once
// Keeps the clipboard check from offering this client's user an invitation the
// client is sharing itself.
#include "base/async/clock.h"
#include "base/async/future.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace lumvale {

class ClipboardTextReader;

// Remembers the codes this client shared (until their validity ends, at most
// 32, oldest dropped first) and the invitation that was on the clipboard when
// the last share was prepared (until the clipboard holds anything else).
// The owner builds one for the process and hands it to both the share flow and
// the clipboard check. Thread rule: UI thread only; it must outlive the
// prepares it runs. Nothing is persisted: a restart forgets everything.
class ClipboardAccessCodeShareGuard {
public:
    static constexpr std::size_t kMaxSharedCodes = 32;

    ClipboardAccessCodeShareGuard(ClipboardTextReader& clipboard, base::Clock& clock);

    // Records the code of `invitationText` as shared for `validity`, then the
    // invitation now on the clipboard. The clipboard is ignored while this
    // runs. A failure to record reaches the caller (with the busy count
    // restored); a failing clipboard read only leaves no share-time invitation.
    base::Future<void> prepare(QString invitationText, base::Duration validity);

    // Whether the clipboard check must pass over `clipboardText`.
    bool shouldIgnore(const QString& clipboardText);

private:
    void _rememberSharedCode(const QString& invitationText, base::Duration validity);

    ClipboardTextReader& _clipboard;
    base::Clock& _clock;
    // Oldest first.
    std::vector<std::pair<QString, base::Clock::WallTime>> _sharedCodeExpiries;
    std::optional<QString> _clipboardFingerprintAtShare;
    int _pendingPrepareCount = 0;
};

}  // namespace lumvale
