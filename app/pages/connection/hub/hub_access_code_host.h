#pragma once
// What the access-code panel reads and asks of the hub's controller. The controller
// implements it; the panel reaches it through the QObject the views hold, whose
// signals uiStateChanged, incomingAccessCodeChanged, typedAccessCodeChanged,
// focusedCodeCellChanged, isAddingNetworkChanged, isNetworkOperationRunningChanged and
// countdownSecondsChanged tell the panel that a value it reads changed.
#include "app/pages/connection/hub/enums.h"
#include "app/pages/connection/hub/start_connection_ui_state.h"
#include "base/async/future.h"

#include <QString>

#include <optional>

namespace lumvale {

// Thread rule: UI thread only.
class HubAccessCodeHost {
public:
    virtual ~HubAccessCodeHost() = default;

    virtual PageStatus pageStatus() const = 0;
    virtual ChatCodeStatus chatStatus() const = 0;
    // The code status back to normal, the page left as it is.
    virtual void setChatStatusNormal() = 0;
    virtual bool isNetworkOperationRunning() const = 0;
    // The control plane's lock time lies in the future.
    virtual bool isAccessCodeLocked() const = 0;
    // True while locked, showing the lock and starting its countdown.
    virtual bool syncAccessCodeLock() = 0;
    virtual QString typedAccessCode() const = 0;
    virtual void setTypedAccessCode(const QString& code) = 0;
    virtual int focusedCodeCell() const = 0;
    virtual void setFocusedCodeCell(int cell) = 0;
    virtual const std::optional<HubIncomingAccessCode>& incomingAccessCode() const = 0;
    virtual void consumeIncomingAccessCode(int sequence) = 0;
    virtual bool isAddingNetwork() const = 0;
    virtual void cancelAddNetwork() = 0;
    virtual base::Future<void> resumeExistingNetwork() = 0;
    virtual void confirmLeaveExistingNetwork() = 0;
    // The lock's countdown as "m:ss".
    virtual QString formattedTime() const = 0;
};

}  // namespace lumvale
