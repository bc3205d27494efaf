#pragma once
// The device detail screen's own steps between a tap and the controller: the dialogs it
// asks, what it does with their answers, the scroll to a new access code and the way
// back to the hub. The view supplies the dialogs and what it knows of itself (mounted,
// on top, laid out), so the steps run the same without a view.
#include "app/pages/device/device_detail/client_model.h"
#include "app/pages/device/device_detail/device_detail_logic.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <string>

namespace lumvale {

// The dialogs of the detail screen; each completes when its dialog has closed.
class DeviceDetailDialogs {
public:
    virtual ~DeviceDetailDialogs() = default;
    // The client-name dialog: the typed name, or none when cancelled.
    virtual base::Future<std::optional<std::string>> askClientName(std::string title, std::string initialName) = 0;
    // The edit-name dialog (a device or a client): the typed name, or none.
    virtual base::Future<std::optional<std::string>> askNewName(std::string initialName) = 0;
    virtual base::Future<bool> confirmRemoveAccessCode() = 0;
    // A replacing alert with a warning-coloured confirm button and a cancel button.
    virtual base::Future<bool> confirmWarning(std::string title, std::string text) = 0;
    // An alert with one button.
    virtual base::Future<void> notify(std::string title, std::string text, std::string button) = 0;
    virtual base::Future<void> showAccessCodeQr(DeviceAccessCodeModel code) = 0;
};

// What the view knows of itself.
struct DeviceDetailPageView {
    std::function<bool()> isMounted;
    // The page's route is the current one.
    std::function<bool()> isTopRoute;
    // Runs the task once the current frame has been drawn.
    std::function<void(std::function<void()>)> afterFrame;
    // Scrolls the entry of `code` into view; false when it is not laid out.
    std::function<bool(const std::string& code)> scrollIntoView;
    // Closes the hub's overlays before the device screens return to it.
    std::function<void()> closeHubOverlaysBeforeReturn;
    // Replaces the whole route stack with "/homePage".
    std::function<void()> replaceWithHome;
};

// Thread rule: UI thread. Dialog answers are applied only while the page is mounted
// (and the scroll and the limit dialog only while its route is on top after the
// frame); the controller must outlive the steps. Not guaranteed: a dialog left open
// when the page goes still completes, and its answer is dropped.
class DeviceDetailPageSteps {
public:
    DeviceDetailPageSteps(DeviceDetailLogic& logic, const TranslationPort& texts, DeviceDetailDialogs& dialogs,
                          DeviceDetailPageView view);

    base::Future<void> _addClient();
    base::Future<void> _showAccessCodeLimitDialog();
    base::Future<void> _renameAccessCode(std::string code);
    base::Future<void> _confirmRemoveAccessCode(std::string code);
    base::Future<void> _showAccessCodeQr(std::string code);
    base::Future<void> _editClientName(ClientModel client);
    // The client's trash: nothing when it is no longer listed.
    base::Future<void> _confirmDeleteAction(ClientModel client);
    base::Future<void> _editName();
    base::Future<void> _unbindAction();
    void _backToConnect();

private:
    bool mounted() const { return _view.isMounted && _view.isMounted(); }
    std::string text(const char* key) const;

    DeviceDetailLogic& _logic;
    const TranslationPort& _texts;
    DeviceDetailDialogs& _dialogs;
    DeviceDetailPageView _view;
    bool _addingClient = false;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
