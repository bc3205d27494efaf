/*
 * Exports the application's log: asks for a folder, takes a snapshot, copies it there and shows
 * the outcome as a toast. exportLogs runs these steps in order and keeps the current one in stage,
 * so that a failure can be logged with the step it came from. A throw from a step is recorded in
 * the catch block and reported after it. translateWithPath also fills the path into the device-log
 * export's success text.
 */
#include "app/utils/log_export/log_export_util.h"

#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_type.h"
#include "app/utils/logan/logan_writer.h"

namespace lumvale {

namespace {

struct FailureDetails {
    std::string type;
    std::optional<int> osErrorCode;
};

// Call only inside a catch block.
FailureDetails currentFailure() {
    // Rethrows the exception being handled to sort it by type; with none in flight, the bare throw
    // would terminate the program.
    try {
        throw;
    } catch (const LoganSnapshotError& error) {
        return {error.typeName(), error.osErrorCode()};
    } catch (const LoganFileError& error) {
        return {logan_error_type::currentExceptionTypeName(), error.osErrorCode()};
    } catch (...) {
        return {logan_error_type::currentExceptionTypeName(), std::nullopt};
    }
}

}  // namespace

std::string translateWithPath(const TranslationPort& texts, std::string_view key, const std::string& path) {
    std::string text = texts.translate(key);
    static constexpr std::string_view kPlaceholder = "@path@";
    // The search resumes behind the inserted path, so a path that itself contains @path@ is not
    // expanded again and the loop ends.
    for (auto at = text.find(kPlaceholder); at != std::string::npos; at = text.find(kPlaceholder, at + path.size())) {
        text.replace(at, kPlaceholder.size(), path);
    }
    return text;
}

LogExportUtil::LogExportUtil(FolderPicker& picker, AppToastPort& toasts, const TranslationPort& texts,
                             LogExportFile& files, SnapshotSource snapshot)
    : _picker(picker), _toasts(toasts), _texts(texts), _files(files), _snapshot(std::move(snapshot)) {}

base::Future<void> LogExportUtil::exportLogs() {
    // Each wait may outlast this object (the owner tears down while a dialog is open).
    const auto alive = _lifetime.watch();
    std::string stage = "selectDirectory";
    std::optional<FailureDetails> failure;
    try {
        const auto folder = co_await _picker.pickFolder(_texts.translate("about_exportLogsPickDirectory"));
        // A cancelled pick or an empty path ends silently, before a snapshot is taken.
        if (!alive || !folder || folder->empty()) co_return;

        stage = "snapshot";
        const auto copy = co_await _snapshot();
        if (!alive) co_return;
        if (!copy) {
            _toasts.showFailure(_texts.translate("about_exportLogsNoFile"));
            co_return;
        }

        stage = "copyToDirectory";
        const auto saved = co_await _files.copyToDirectory(*copy, *folder);
        if (!alive) co_return;
        if (!saved) {
            _toasts.showFailure(_texts.translate("about_exportLogsNoFile"));
            co_return;
        }

        stage = "showSuccess";
        _toasts.showSuccess(translateWithPath(_texts, "about_exportLogsSuccess", *saved));
    } catch (...) {
        failure = currentFailure();
    }
    if (!failure || !alive) co_return;
    // The line carries stage, type and code but not the error's message; a missing code is written
    // as null.
    Logan::error("export failed stage=" + stage + " errorType=" + failure->type + " osErrorCode=" +
                     (failure->osErrorCode ? std::to_string(*failure->osErrorCode) : std::string("null")),
                 std::string("LogExport"), true);
    _toasts.showFailure(_texts.translate("about_exportLogsFailed"));
}

}  // namespace lumvale
