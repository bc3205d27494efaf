#include "app/network/_models/user.h"

#include "app/network/_models/model_json.h"
#include "app/utils/text_util.h"

namespace {

using base::Json;

// The member unless it is missing or null.
const Json* present(const Json& json, std::string_view key) {
    const Json* m = base::json::member(json, key);
    return (m == nullptr || m->is_null()) ? nullptr : m;
}

std::optional<std::string> lenientText(const Json& json, std::string_view key) {
    const Json* m = present(json, key);
    if (m == nullptr) return std::nullopt;
    return model_json::textOf(*m);
}

std::int64_t lenientInteger(const Json& json, std::string_view key) {
    const Json* m = present(json, key);
    if (m == nullptr) return 0;
    if (auto integer = model_json::asInt64(*m)) return *integer;
    if (m->is_number()) return model_json::truncateToInt64(m->get<double>());
    if (m->is_string()) return text_util::parseDecimalInt64(m->get_ref<const std::string&>()).value_or(0);
    return 0;
}

std::optional<bool> lenientFlag(const Json& json, std::string_view key) {
    const Json* m = present(json, key);
    if (m == nullptr) return std::nullopt;
    if (m->is_boolean()) return m->get<bool>();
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
        for (const Json& item : *m) out.push_back(item.is_null() ? std::string() : model_json::textOf(item));
        return out;
    }
    if (!m->is_string()) return std::nullopt;
    const std::string& text = m->get_ref<const std::string&>();
    if (text.find(',') == std::string::npos) return std::vector<std::string>{text};
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        out.push_back(text_util::trimmed(rest.substr(0, comma)));
        if (comma == std::string_view::npos) return out;
        rest.remove_prefix(comma + 1);
    }
}

std::optional<std::vector<UserRoleVo>> roles(const Json& json) {
    const Json* m = present(json, "userRoleVos");
    if (m == nullptr || !m->is_array()) return std::nullopt;
    std::vector<UserRoleVo> out;
    for (const Json& item : *m) out.push_back(item.is_object() ? UserRoleVo::fromJson(item) : UserRoleVo{});
    return out;
}

Json textList(const std::optional<std::vector<std::string>>& list) {
    return list ? Json(*list) : Json(nullptr);
}

}  // namespace

UserRoleVo UserRoleVo::fromJson(const Json& json) {
    model_json::requireObject(json, "userRoleVos");
    return UserRoleVo{lenientText(json, "roleId"), lenientText(json, "roleName"), lenientText(json, "orgId"),
                      lenientText(json, "orgName"), lenientTextList(json, "permissions")};
}

Json UserRoleVo::toJson() const {
    using model_json::nullable;
    return Json{{"roleId", nullable(roleId)},
                {"roleName", nullable(roleName)},
                {"orgId", nullable(orgId)},
                {"orgName", nullable(orgName)},
                {"permissions", textList(permissions)}};
}

ModelMappingInfo ModelMappingInfo::fromJson(const Json& json) {
    model_json::requireObject(json, "modelMappingInfo");
    return ModelMappingInfo{lenientFlag(json, "mappingEnabled"), lenientTextList(json, "mappedModels"),
                            lenientText(json, "defaultModel")};
}

Json ModelMappingInfo::toJson() const {
    return Json{{"mappingEnabled", model_json::nullable(mappingEnabled)},
                {"mappedModels", textList(mappedModels)},
                {"defaultModel", model_json::nullable(defaultModel)}};
}

User User::fromJson(const Json& json) {
    model_json::requireObject(json, "user");
    User out;
    out.id = lenientText(json, "id").value_or("");
    out.createTime = lenientInteger(json, "createTime");
    out.modifyTime = lenientInteger(json, "modifyTime");
    out.username = lenientText(json, "username").value_or("");
    out.nickname = lenientText(json, "nickname");
    out.email = lenientText(json, "email").value_or("");
    out.phone = lenientText(json, "phone").value_or("");
    out.company = lenientText(json, "company");
    out.lastLoginTime = lenientInteger(json, "lastLoginTime");
    out.region = lenientText(json, "region").value_or("");
    out.currentOrgId = lenientText(json, "currentOrgId");
    out.currentOrgName = lenientText(json, "currentOrgName");
    out.currentRoleName = lenientTextList(json, "currentRoleName");
    out.userRoleVos = roles(json);
    out.hasAllDepartment = lenientFlag(json, "hasAllDepartment");
    out.language = lenientText(json, "language");
    out.timezone = lenientText(json, "timezone");
    out.firstname = lenientText(json, "firstname");
    out.lastname = lenientText(json, "lastname");
    out.security = lenientInteger(json, "security");
    out.enableModelMapping = lenientInteger(json, "enableModelMapping");
    // The one strict key of the record.
    if (const Json* mapping = model_json::object(json, "modelMappingInfo")) {
        out.modelMappingInfo = ModelMappingInfo::fromJson(*mapping);
    }
    out.hasPwd = lenientFlag(json, "hasPwd").value_or(false);
    out.authService = lenientText(json, "authService");
    return out;
}

Json User::toJson() const {
    using model_json::nullable;
    return Json{{"id", id},
                {"createTime", createTime},
                {"modifyTime", modifyTime},
                {"username", username},
                {"nickname", nullable(nickname)},
                {"email", email},
                {"phone", phone},
                {"company", nullable(company)},
                {"lastLoginTime", lastLoginTime},
                {"region", region},
                {"currentOrgId", nullable(currentOrgId)},
                {"currentOrgName", nullable(currentOrgName)},
                {"currentRoleName", textList(currentRoleName)},
                {"userRoleVos", userRoleVos ? model_json::listToJson(*userRoleVos) : Json(nullptr)},
                {"hasAllDepartment", nullable(hasAllDepartment)},
                {"language", nullable(language)},
                {"timezone", nullable(timezone)},
                {"firstname", nullable(firstname)},
                {"lastname", nullable(lastname)},
                {"security", security},
                {"enableModelMapping", enableModelMapping},
                {"modelMappingInfo", modelMappingInfo ? modelMappingInfo->toJson() : Json(nullptr)},
                {"hasPwd", hasPwd},
                {"authService", nullable(authService)}};
}

User User::copyWith(std::optional<std::string> newEmail, std::optional<std::string> newNickname,
                    std::optional<std::string> newUsername) const {
    User out = *this;
    if (newEmail) out.email = std::move(*newEmail);
    if (newNickname) out.nickname = std::move(newNickname);
    if (newUsername) out.username = std::move(*newUsername);
    return out;
}

std::string User::displayUserName() const {
    std::string name = text_util::trimmed(username);
    if (!name.empty()) return name;
    return nickname ? text_util::trimmed(*nickname) : std::string();
}

std::string User::toString() const {
    return "User(id: " + id + ", username: " + username + ", email: " + email + ", phone: \"" + phone +
           "\", region: " + region + ")";
}
