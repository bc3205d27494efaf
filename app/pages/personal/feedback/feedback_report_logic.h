#pragma once
// The feedback-serial page's controller: makes a serial while the device has network,
// shows it and puts it on the clipboard.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "base/async/future.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace lumvale {

class ClipboardTextWriter;
class FeedbackService;

// Thread rule: UI thread; lives as long as its route. One serial at a time; a failure
// keeps the last serial and shows "feedback_submit_failed". Not guaranteed: the clipboard
// keeping the serial.
class FeedbackReportLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY changed)
    Q_PROPERTY(QString serialNumber READ serialNumber NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)

public:
    static constexpr const char* kRegistration = "FeedbackReportLogic";
    static constexpr const char* kLogTag = "Feedback";

    struct Services {
        FeedbackService& service;
        // Whether the device has network; empty function: no network controller.
        std::function<bool()> isConnected;
        ClipboardTextWriter& clipboard;
        const TranslationPort& texts;
    };

    explicit FeedbackReportLogic(Services services) : _services(std::move(services)) {}

    bool canSubmit() const { return _services.isConnected && _services.isConnected(); }
    bool isSubmitting() const { return _isSubmitting; }
    QString serialNumber() const { return _serialNumber; }
    QString errorMessage() const { return _errorMessage; }

    Q_INVOKABLE void submitFeedback();
    // Completes when the serial is made, or the attempt ended.
    base::Future<void> submit();

signals:
    // The owner relays the network controller's changes here.
    void canSubmitChanged();
    void changed();

private:
    Services _services;
    bool _isSubmitting = false;
    QString _serialNumber;
    QString _errorMessage;
};

}  // namespace lumvale
