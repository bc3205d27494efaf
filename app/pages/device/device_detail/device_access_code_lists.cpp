// How the device detail page reads the control plane's lists of pending and expired
// dynamic access codes.
#include "app/network/_models/model_json.h"
#include "app/pages/device/device_detail/device_detail_logic.h"
#include "app/pages/device/device_model_json.h"
#include "app/utils/text_util.h"

#include <QString>

#include <set>

namespace lumvale {

namespace {

using base::Json;

// Kept to A-Z and a-z so that upper-casing maps one letter to one letter; a wider letter test
// would admit "ß", which becomes "SS".
bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

// Gives a code one form, so that codes from different replies can be compared as plain strings.
// Spaces and hyphens are dropped and any other non-letter rejects the whole value: "abcd-ef gh"
// becomes "ABCDEFGH", while "abc1" gives none.
std::optional<std::string> DeviceDetailLogic::_normalizeAccessCode(const Json& value) {
    // A missing code is no code (its text form would read as letters).
    if (value.is_null()) return std::nullopt;
    QString code;
    for (const QChar c : QString::fromStdString(model_json::textOf(value))) {
        if (c.isSpace() || c == u'-') continue;
        if (!isAsciiLetter(c)) return std::nullopt;
        code.append(c);
    }
    if (code.isEmpty()) return std::nullopt;
    return code.toUpper().toStdString();
}

// Accepts three forms of expiry and tells them apart by size. With the clock at 1,700,000,000,000
// ms, the value 1,700,000,600,000 is taken as it stands, 1,700,000,600 is read as epoch seconds
// and multiplied by 1000, and 600 is read as seconds from now; all three give the same instant.
std::optional<std::int64_t> DeviceDetailLogic::_resolveAccessCodeExpiryMs(const Json& value) const {
    constexpr std::int64_t kMillisecondInstant = 1'000'000'000'000;
    const std::int64_t n =
        value.is_null() ? 0 : text_util::parseDecimalInt64(model_json::textOf(value)).value_or(0);
    if (n <= 0) return std::nullopt;
    if (n >= kMillisecondInstant) return n;
    const std::int64_t nowMs = _nowMs();
    // Values from here on are below 10^12, so multiplying by 1000 cannot overflow.
    if (n > nowMs / 1000) return n * 1000;
    return nowMs + n * 1000;
}

std::string DeviceDetailLogic::_serverClientName(const Json& item) {
    std::string name = text_util::trimmed(device_json::textFormOrEmpty(item, "clientName"));
    if (!name.empty()) return name;
    return text_util::trimmed(device_json::textFormOrEmpty(item, "clientAlias"));
}

// Builds the new pending list from a reply, filling what an item leaves out from the codes already
// shown and from `generatedAccessCodes`.
std::vector<DeviceAccessCodeModel> DeviceDetailLogic::_parseAccessCodeList(const Json& info) {
    std::vector<DeviceAccessCodeModel> codes;
    if (!info.is_array()) return codes;
    // The pointers refer into `_pendingAccessCodes`, which must not change until the loop ends.
    std::map<std::string, const DeviceAccessCodeModel*> shown;
    for (const DeviceAccessCodeModel& code : _pendingAccessCodes) shown.emplace(code.code, &code);
    const std::int64_t nowMs = _nowMs();
    std::set<std::string> seen;
    std::size_t position = 0;
    for (const Json& item : info) {
        ++position;  // the element's place in the reply, counting from 1
        if (!item.is_object()) continue;
        const std::optional<std::string> code = _normalizeAccessCode(device_json::memberOrNull(item, "dynamicCode"));
        const std::optional<std::int64_t> expiresAtMs =
            _resolveAccessCodeExpiryMs(device_json::memberOrNull(item, "expirationRemainder"));
        // The insert comes last, so an unusable or expired item does not mark its code as seen and
        // a later valid item with that code is still taken. Among valid duplicates the first wins.
        if (!code || !expiresAtMs || *expiresAtMs <= nowMs || !seen.insert(*code).second) continue;

        const auto oldEntry = shown.find(*code);
        const DeviceAccessCodeModel* old = oldEntry == shown.end() ? nullptr : oldEntry->second;
        const std::string alias = text_util::trimmed(device_json::textFormOrEmpty(item, "clientAlias"));
        const std::string serverName = _serverClientName(item);

        DeviceAccessCodeModel model;
        model.code = *code;
        model.expiresAtMs = *expiresAtMs;
        if (!serverName.empty()) {
            model.clientName = serverName;
        } else if (old != nullptr) {
            model.clientName = old->clientName;
        } else {
            // Skipped items count as well: a nameless item in third place is "Client3" even when
            // the second was dropped.
            model.clientName = "Client" + std::to_string(position);
        }
        model.defaultExpirationMinutes = DeviceAccessCodeModel::parseDefaultExpirationMinutes(
            device_json::memberOrNull(item, "defaultExpirationMinutes"));
        // The reply's own value comes first, then the one remembered for the code, then the one on
        // the code shown until now.
        if (!model.defaultExpirationMinutes) {
            const auto generated = generatedAccessCodes.find(*code);
            if (generated != generatedAccessCodes.end()) {
                model.defaultExpirationMinutes = generated->second.defaultExpirationMinutes;
            } else if (old != nullptr) {
                model.defaultExpirationMinutes = old->defaultExpirationMinutes;
            }
        }
        model.wasRenamed = !alias.empty() || (old != nullptr && old->wasRenamed);
        model.hasServerName = !serverName.empty();
        // Remembered so that a later reply without the minutes can still find them.
        if (model.defaultExpirationMinutes) generatedAccessCodes[*code] = model;
        codes.push_back(std::move(model));
    }
    return codes;
}

std::vector<DeviceAccessCodeExpiryNotice> DeviceDetailLogic::_parseExpiredAccessCodeList(const Json& info) {
    std::vector<DeviceAccessCodeExpiryNotice> notices;
    if (!info.is_array()) return notices;
    std::set<std::string> seen;
    for (const Json& item : info) {
        if (!item.is_object()) continue;
        const std::optional<std::string> code = _normalizeAccessCode(device_json::memberOrNull(item, "dynamicCode"));
        if (!code || !seen.insert(*code).second) continue;
        // The 0 stands for an unreported moment of expiry.
        notices.push_back({*code, text_util::trimmed(device_json::textFormOrEmpty(item, "clientAlias")), 0});
    }
    return notices;
}

}  // namespace lumvale
