#pragma once
// What the update manager needs of the screens to offer a release: the page it was
// asked on (which can tell whether it is still shown), the dialog it opens over that
// page, and the page frame's bottom message bar that reports the outcome. The screens'
// layer implements it; the manager only drives it.
#include "app/update/update_version_m.h"
#include "base/async/future.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

// The download progress of one update dialog: none before its download starts, then a
// fraction from 0 to 1. Each dialog has its own, so a download only ever moves the bar
// of the dialog that started it. Thread rule: UI thread. Every write tells `changed`.
class DesktopUpdateProgress : public QObject {
    Q_OBJECT

public:
    const std::optional<double>& value() const { return _value; }
    void setValue(std::optional<double> value);

signals:
    void changed();

private:
    std::optional<double> _value;
};

class UpdateDialogContext;
// A dialog's action; it gets the dialog's own context.
using UpdateDialogAction = std::function<void(const std::shared_ptr<UpdateDialogContext>& dialog)>;

// What one update dialog shows and does.
struct UpdateDialogRequest {
    HistoryVersion versionInfo;
    std::shared_ptr<DesktopUpdateProgress> progress;
    UpdateDialogAction onUpdate;
    UpdateDialogAction onCancel;
};

// A place on screen: a page, or a dialog once shown. Thread rule: UI thread. Not
// guaranteed: a context that is no longer mounted shows nothing and closes nothing.
class UpdateDialogContext {
public:
    virtual ~UpdateDialogContext() = default;
    // Whether this page or dialog is still on screen.
    virtual bool mounted() const = 0;
    // Shows the update dialog over this page; completes once the dialog has closed.
    virtual base::Future<void> showUpdateDialog(UpdateDialogRequest request) = 0;
    // Closes this context's own route (a dialog's context closes its dialog).
    virtual void pop() = 0;
    // The page frame's bottom message bar with `message`.
    virtual void showSnackBar(const std::string& message) = 0;
};

}  // namespace lumvale
