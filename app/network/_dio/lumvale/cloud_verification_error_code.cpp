/*
 * Maps an exception to a short code for log lines by rethrowing it and catching by type, with
 * "EXCEPTION" for a null pointer and whatever else is not recognised.
 */
#include "app/network/_dio/lumvale/cloud_verification_error_code.h"

#include "app/utils/io_exceptions.h"
#include "base/async/combinators.h"
#include "engine/platform_exception.h"

#include <QRegularExpression>
#include <QString>

namespace lumvale {

namespace {

bool isOwnPlatformCode(const std::string& code) {
    // \A and \z bind the whole string, so a code of 1 to 64 characters passes but one with a
    // trailing newline does not.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Z][A-Z0-9_]{0,63}\\z"));
    return pattern.match(QString::fromStdString(code)).hasMatch();
}

}  // namespace

std::string cloudVerificationErrorCode(std::exception_ptr error) {
    if (!error) return "EXCEPTION";
    try {
        std::rethrow_exception(error);
    } catch (const base::TimeoutException&) {
        return "TIMEOUT";
    } catch (const engine::MissingPluginException&) {
        return "UNSUPPORTED";
    } catch (const SocketException& e) {
        return "SOCKET_" + (e.osErrorCode() ? std::to_string(*e.osErrorCode()) : std::string("UNKNOWN"));
    } catch (const engine::PlatformException& e) {
        // A code that fails the pattern leaves the handler and ends as "EXCEPTION".
        if (isOwnPlatformCode(e.code())) return e.code();
    } catch (...) {
    }
    return "EXCEPTION";
}

}  // namespace lumvale
