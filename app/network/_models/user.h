#pragma once
// The signed-in account as the control plane returns it. Read leniently: every key may
// be missing or of another JSON kind; only "modelMappingInfo" must be an object or null.
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

// A role of the user in an organisation.
struct UserRoleVo {
    std::optional<std::string> roleId;
    std::optional<std::string> roleName;
    std::optional<std::string> orgId;
    std::optional<std::string> orgName;
    std::optional<std::vector<std::string>> permissions;

    static UserRoleVo fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const UserRoleVo&, const UserRoleVo&) = default;
};

struct ModelMappingInfo {
    std::optional<bool> mappingEnabled;
    std::optional<std::vector<std::string>> mappedModels;
    std::optional<std::string> defaultModel;

    static ModelMappingInfo fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const ModelMappingInfo&, const ModelMappingInfo&) = default;
};

struct User {
    std::string id;
    std::int64_t createTime = 0;
    std::int64_t modifyTime = 0;
    std::string username;
    std::optional<std::string> nickname;
    std::string email;
    std::string phone;
    std::optional<std::string> company;
    std::int64_t lastLoginTime = 0;
    std::string region;
    std::optional<std::string> currentOrgId;
    std::optional<std::string> currentOrgName;
    std::optional<std::vector<std::string>> currentRoleName;
    std::optional<std::vector<UserRoleVo>> userRoleVos;
    std::optional<bool> hasAllDepartment;
    std::optional<std::string> language;
    std::optional<std::string> timezone;
    std::optional<std::string> firstname;
    std::optional<std::string> lastname;
    std::int64_t security = 0;
    std::int64_t enableModelMapping = 0;
    std::optional<ModelMappingInfo> modelMappingInfo;
    bool hasPwd = false;
    std::optional<std::string> authService;

    // Throws JsonTypeError only when `json` is not an object or "modelMappingInfo" is
    // neither an object nor null.
    static User fromJson(const base::Json& json);
    base::Json toJson() const;

    // Every field copied; only the given ones replaced (none of them can be cleared).
    User copyWith(std::optional<std::string> email = std::nullopt,
                  std::optional<std::string> nickname = std::nullopt,
                  std::optional<std::string> username = std::nullopt) const;

    // The trimmed username when not empty, else the trimmed nickname, else "".
    std::string displayUserName() const;

    // User(id: …, username: …, email: …, phone: "…", region: …)
    std::string toString() const;

    // Users are the same account when their ids are equal; nothing else is compared.
    friend bool operator==(const User& a, const User& b) { return a.id == b.id; }
};

}  // namespace lumvale
