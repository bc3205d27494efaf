/*
 * Reads user records tolerantly and writes them back as JSON. The lenient readers convert a value
 * of another kind where they can and otherwise fall back to none, empty, 0 or false, so odd data
 * in one member need not cost the whole record. The tables bind a reader to each key and field,
 * and fromJson and toJson share them. The remaining methods work on a record already read: a
 * changed copy, a name to show and a line of text.
 */
#include "app/network/_models/user.h"

#include "app/network/_models/model_json.h"
#include "app/utils/text_util.h"

#include <tuple>

namespace lumvale {

namespace {

using base::Json;

using model_json::present;

// Does not insist on text: a value of another kind is turned into its text, so a numeric id is
// accepted.
std::optional<std::string> lenientText(const Json& json, std::string_view key) {
    const Json* m = present(json, key);
    if (m == nullptr) return std::nullopt;
    return model_json::textOf(*m);
}

// Tries an exact integer, then a truncated number, then decimal text: 7, 7.9 and "7" all give 7. A
// missing member or unreadable text gives 0, so callers cannot tell those from a real 0.
std::int64_t lenientInteger(const Json& json, std::string_view key) {
    const Json* m = present(json, key);
    if (m == nullptr) return 0;
    if (auto integer = model_json::asInt64(*m)) return *integer;
    if (m->is_number()) return model_json::truncateToInt64(m->get<double>());
    if (m->is_string()) return text_util::parseDecimalInt64(m->get_ref<const std::string&>()).value_or(0);
    return 0;
}

// Among numbers only 1 means true: 1 and "1" give true, while 0, 2 and "2" give false. The words
// true and false count in any letter case. A fraction, even 1.0, a list or another word gives
// none.
std::optional<bool> lenientFlag(const Json& json, std::string_view key) {
    const Json* m = present(json, key);
    if (m == nullptr) return std::nullopt;
    if (m->is_boolean()) return m->get<bool>();
    // If asInt64 yields none, the empty optional compares unequal to 1, so the result is false and
    // not none.
    if (m->is_number_integer()) return model_json::asInt64(*m) == 1;
    if (!m->is_string()) return std::nullopt;
    const std::string& word = m->get_ref<const std::string&>();
    const std::string lower = text_util::asciiLower(word);
    if (lower == "true") return true;
    if (lower == "false") return false;
    if (auto number = text_util::parseDecimalInt64(word)) return *number == 1;
    return std::nullopt;
}

std::optional<std::vector<std::string>> lenientTextList(const Json& json, std::string_view key) {
    const Json* m = present(json, key);
    if (m == nullptr) return std::nullopt;
    std::vector<std::string> out;
    if (m->is_array()) {
        // A null item becomes an empty text instead of being dropped, so the other items keep
        // their positions.
        for (const Json& item : *m) out.push_back(item.is_null() ? std::string() : model_json::textOf(item));
        return out;
    }
    if (!m->is_string()) return std::nullopt;
    const std::string& text = m->get_ref<const std::string&>();
    // Text without a comma is one item and stays untrimmed, whereas pieces around commas are
    // trimmed and blank ones kept: " a " gives " a ", but "a, ,b" gives "a", "" and "b".
    if (text.find(',') == std::string::npos) return std::vector<std::string>{text};
    for (const std::string_view piece : text_util::split(text, ',')) out.push_back(text_util::trimmed(piece));
    return out;
}

std::optional<std::vector<UserRoleVo>> lenientRoles(const Json& json, std::string_view key) {
    const Json* m = present(json, key);
    if (m == nullptr || !m->is_array()) return std::nullopt;
    std::vector<UserRoleVo> out;
    // An item that is not an object gives a blank role that holds its place, so the list stays as
    // long as the one received.
    for (const Json& item : *m) out.push_back(item.is_object() ? UserRoleVo::fromJson(item) : UserRoleVo{});
    return out;
}

// For fields that cannot hold none; a missing text and an empty one become the same.
std::string lenientTextOrEmpty(const Json& json, std::string_view key) {
    return lenientText(json, key).value_or("");
}

bool lenientFlagOrFalse(const Json& json, std::string_view key) { return lenientFlag(json, key).value_or(false); }

using model_json::member;

constexpr auto kRoleMembers = std::tuple{
    member("roleId", &UserRoleVo::roleId, &lenientText),
    member("roleName", &UserRoleVo::roleName, &lenientText),
    member("orgId", &UserRoleVo::orgId, &lenientText),
    member("orgName", &UserRoleVo::orgName, &lenientText),
    member("permissions", &UserRoleVo::permissions, &lenientTextList),
};

constexpr auto kMappingMembers = std::tuple{
    member("mappingEnabled", &ModelMappingInfo::mappingEnabled, &lenientFlag),
    member("mappedModels", &ModelMappingInfo::mappedModels, &lenientTextList),
    member("defaultModel", &ModelMappingInfo::defaultModel, &lenientText),
};

// The reader has to fit the field: optional fields take lenientText or lenientFlag, plain ones the
// OrEmpty and OrFalse forms. A new field needs an entry here to be read and written.
constexpr auto kUserMembers = std::tuple{
    member("id", &User::id, &lenientTextOrEmpty),
    member("createTime", &User::createTime, &lenientInteger),
    member("modifyTime", &User::modifyTime, &lenientInteger),
    member("username", &User::username, &lenientTextOrEmpty),
    member("nickname", &User::nickname, &lenientText),
    member("email", &User::email, &lenientTextOrEmpty),
    member("phone", &User::phone, &lenientTextOrEmpty),
    member("company", &User::company, &lenientText),
    member("lastLoginTime", &User::lastLoginTime, &lenientInteger),
    member("region", &User::region, &lenientTextOrEmpty),
    member("currentOrgId", &User::currentOrgId, &lenientText),
    member("currentOrgName", &User::currentOrgName, &lenientText),
    member("currentRoleName", &User::currentRoleName, &lenientTextList),
    member("userRoleVos", &User::userRoleVos, &lenientRoles),
    member("hasAllDepartment", &User::hasAllDepartment, &lenientFlag),
    member("language", &User::language, &lenientText),
    member("timezone", &User::timezone, &lenientText),
    member("firstname", &User::firstname, &lenientText),
    member("lastname", &User::lastname, &lenientText),
    member("security", &User::security, &lenientInteger),
    member("enableModelMapping", &User::enableModelMapping, &lenientInteger),
    // The one strict key of the record: an object or null.
    member("modelMappingInfo", &User::modelMappingInfo),
    member("hasPwd", &User::hasPwd, &lenientFlagOrFalse),
    member("authService", &User::authService, &lenientText),
};

}  // namespace

UserRoleVo UserRoleVo::fromJson(const Json& json) { return model_json::readObject(json, "userRoleVos", kRoleMembers); }

Json UserRoleVo::toJson() const { return model_json::writeMembers(*this, kRoleMembers); }

ModelMappingInfo ModelMappingInfo::fromJson(const Json& json) {
    return model_json::readObject(json, "modelMappingInfo", kMappingMembers);
}

Json ModelMappingInfo::toJson() const { return model_json::writeMembers(*this, kMappingMembers); }

User User::fromJson(const Json& json) { return model_json::readObject(json, "user", kUserMembers); }

Json User::toJson() const { return model_json::writeMembers(*this, kUserMembers); }

// None means "keep the old value", so a nickname cannot be reset to none this way; an empty text
// does replace what was there.
User User::copyWith(std::optional<std::string> newEmail, std::optional<std::string> newNickname,
                    std::optional<std::string> newUsername) const {
    User out = *this;
    if (newEmail) out.email = std::move(*newEmail);
    // The nickname field is itself optional, so the whole optional is moved in; email and username
    // are plain strings and take only the contents.
    if (newNickname) out.nickname = std::move(newNickname);
    if (newUsername) out.username = std::move(*newUsername);
    return out;
}

// The username is tested after trimming, so one made of spaces falls through to the nickname. The
// result is empty when both are blank or missing, which the caller has to expect.
std::string User::displayUserName() const {
    std::string name = text_util::trimmed(username);
    if (!name.empty()) return name;
    return nickname ? text_util::trimmed(*nickname) : std::string();
}

// Only the phone is quoted and no value is escaped, so the result suits reading, not parsing.
std::string User::toString() const {
    return "User(id: " + id + ", username: " + username + ", email: " + email + ", phone: \"" + phone +
           "\", region: " + region + ")";
}

}  // namespace lumvale
