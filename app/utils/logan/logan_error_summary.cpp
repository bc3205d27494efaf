/*
 * Reads a stored exception by rethrowing it into handlers, the way to reach the object behind an
 * exception_ptr. build starts its list with the type name, adds what the error's own kind carries,
 * then applies the caller's fields, and masks each value as it joins the line. The stack text is
 * independent of the error and comes from the crash reporter. Nothing is kept between calls.
 */
#include "app/utils/logan/logan_error_summary.h"

#include "app/utils/io_exceptions.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan_error_type.h"
#include "app/utils/logan/logan_file_sanitizer.h"
#include "app/utils/text_util.h"

#include <algorithm>

namespace lumvale {

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The fields that the error's own kind carries.
void addKindFields(std::exception_ptr error, Entries& entries) {
    try {
        // An error of a kind not listed here lands in the last handler and adds no field.
        std::rethrow_exception(error);
    } catch (const SocketException& e) {
        if (e.osErrorCode()) entries.emplace_back("osErrorCode", std::to_string(*e.osErrorCode()));
        if (e.address()) entries.emplace_back("address", *e.address());
        // Port 0 counts as not set.
        if (e.port() != 0) entries.emplace_back("port", std::to_string(e.port()));
    } catch (const HttpException& e) {
        if (e.uri()) entries.emplace_back("uri", *e.uri());
    } catch (const ProcessException& e) {
        entries.emplace_back("exitCode", std::to_string(e.errorCode()));
        entries.emplace_back("command", e.executable());
    } catch (...) {
    }
}

}  // namespace

std::string LoganErrorSummary::typeName(std::exception_ptr error) {
    if (!error) return "unknown";
    try {
        std::rethrow_exception(error);
    } catch (...) {
        // Must be called inside this handler, since it reads the exception now being handled.
        return logan_error_type::currentExceptionTypeName();
    }
}

std::string LoganErrorSummary::describe(std::exception_ptr error) {
    const std::string type = typeName(error);
    // Null has to leave here: rethrowing a null exception_ptr is undefined behaviour.
    if (!error) return type;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const std::string message = e.what();
        return message.empty() ? type : type + ": " + message;
    } catch (...) {
        return type;
    }
}

std::string LoganErrorSummary::build(std::exception_ptr error, const Fields& fields) {
    Entries entries{{"errorType", typeName(error)}};
    if (error) addKindFields(error, entries);
    for (const auto& [key, value] : fields) {
        if (!value || value->empty()) continue;
        // A key already present keeps its place and takes the new value, so the last one wins:
        // "uri=a" then "uri=b" gives one "uri=b". This holds for "errorType" too.
        const auto same = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
        if (same != entries.end()) {
            same->second = *value;
        } else {
            entries.emplace_back(key, *value);
        }
    }
    std::string line;
    for (const auto& [key, value] : entries) {
        if (!line.empty()) line += ' ';
        line += key + "=" + LoganFileSanitizer::sanitizeText(value);
    }
    return line;
}

std::string LoganErrorSummary::stackSummary() {
    const std::optional<std::string> stack = CrashReporter::currentStack();
    if (!stack) return "null";
    std::vector<std::string> lines;
    for (const std::string_view line : text_util::split(*stack, '\n')) {
        // Counts kept lines, so blank ones do not use up the five.
        if (lines.size() == 5) break;
        if (!text_util::isBlank(line)) lines.emplace_back(text_util::trimmed(line));
    }
    return text_util::join(lines, " | ");
}

}  // namespace lumvale
