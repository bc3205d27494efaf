/*
 * Makes one feedback serial at a time and reports progress and outcome through changed(). submit()
 * leaves at once while busy, sets an error when offline, and otherwise waits for the service, then
 * stores, copies and logs the serial. Success and failure meet again after the try block, where
 * the busy flag is cleared.
 */
#include "app/pages/personal/feedback/feedback_report_logic.h"

#include "app/common/clipboard_text_writer.h"
#include "app/pages/personal/feedback/feedback_service.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"
#include "base/async/error_text.h"

#include <QPointer>

#include <exception>

namespace lumvale {

void FeedbackReportLogic::submitFeedback() { base::spawn(submit()); }

base::Future<void> FeedbackReportLogic::submit() {
    if (_isSubmitting) co_return;
    if (!canSubmit()) {
        _errorMessage = QString::fromStdString(_services.texts.translate("feedback_require_connected"));
        emit changed();
        co_return;
    }
    _isSubmitting = true;
    _errorMessage.clear();
    emit changed();
    const QPointer<FeedbackReportLogic> self(this);
    std::exception_ptr failure;
    try {
        const base::Future<QString> made = _services.service.generateReportSerial();
        const QString serial = co_await made;
        // If the page closed during the wait, the serial is neither copied nor logged.
        if (!self) co_return;
        _serialNumber = serial;
        _services.clipboard.writeText(serial);
        Logan::behavior("Feedback submitted serial: " + serial.toStdString(), std::string(kLogTag));
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked again because an exception from the wait skips the check inside the try block.
    if (!self) co_return;
    if (failure) {
        _errorMessage = QString::fromStdString(_services.texts.translate("feedback_submit_failed"));
        Logan::error("Feedback submit failed: " + base::errorText(failure), std::string(kLogTag));
    }
    _isSubmitting = false;
    emit changed();
}

}  // namespace lumvale
