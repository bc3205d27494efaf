/*
 * Reads the verdict and the lock time from loosely typed JSON, where either may come as a number
 * or as text. fromJson hands each field to its own converter, which checks the type before reading
 * and returns none for what it cannot use.
 */
#include "app/pages/device/binding_code/binding_code_verify_result.h"


#include <QString>

#include <cmath>
#include <limits>

namespace lumvale {

namespace {

using base::Json;

std::optional<std::int64_t> integerOf(const Json& value) {
    if (value.is_number_integer()) {
        // A larger unsigned value would turn negative in the signed result.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
            return std::nullopt;
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // Cuts towards zero, so 30.9 gives 30. The limit below lies just under 2^63, which keeps
        // the cast defined.
        const double number = std::trunc(value.get<double>());
        // Beyond what an integer holds (or not a number at all): unreadable.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_string()) {
        bool ok = false;
        // " 45 " gives 45, while "4.5" is no integer text and gives none.
        const qlonglong parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return parsed;
    }
    return std::nullopt;
}

}  // namespace

std::optional<bool> BindingCodeVerifyResult::_asBool(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
        if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    }
    return std::nullopt;
}

BindingCodeVerifyResult BindingCodeVerifyResult::fromJson(const Json& json) {
    BindingCodeVerifyResult result;
    if (!json.is_object()) return result;
    // Only a readable false rejects the code; "yes" or null counts as accepted.
    if (const Json* verify = base::json::member(json, "verifyResult")) result.verifyResult = _asBool(*verify).value_or(true);
    if (const Json* lock = base::json::member(json, "lockTime")) result.lockTime = integerOf(*lock);
    return result;
}

}  // namespace lumvale
