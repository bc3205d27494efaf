/*
 * Checks how a user record is read from loosely typed JSON, written, compared, copied and shown.
 * Most tests put one value under one key and look at the converted member, with the other keys
 * left at their defaults. Values that cannot be converted fall back to a default or to none,
 * except under the model mapping key, where a wrong kind throws. Because equality looks at ids
 * alone, the round trip compares the written forms.
 */
#include "app/network/_models/user.h"

#include "app/network/_models/model_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumvale;

namespace {

using base::Json;

User userFrom(const std::string& json) { return User::fromJson(Json::parse(json)); }

// A member value read into a record whose other keys are missing.
User withMember(const char* key, const char* value) {
    // The value is JSON source, so a text has to bring its own quotes: "1" in quotes and a plain 1
    // are different cases.
    return userFrom(std::string("{\"") + key + "\": " + value + "}");
}

TEST(User, EmptyObjectGivesTheDefaults) {
    const User user = userFrom("{}");
    // Plain members fall back to an empty text, 0 or false and optional ones to null; every key is
    // written even when nothing was read.
    EXPECT_EQ(user.toJson().dump(),
              R"({"id":"","createTime":0,"modifyTime":0,"username":"","nickname":null,"email":"","phone":"",)"
              R"("company":null,"lastLoginTime":0,"region":"","currentOrgId":null,"currentOrgName":null,)"
              R"("currentRoleName":null,"userRoleVos":null,"hasAllDepartment":null,"language":null,)"
              R"("timezone":null,"firstname":null,"lastname":null,"security":0,"enableModelMapping":0,)"
              R"("modelMappingInfo":null,"hasPwd":false,"authService":null})");
}

TEST(User, FlagsIntegersAndTextsFromOtherKinds) {
    // True comes from true, the integer 1, the text "true" in any letter case and a text that
    // parses as the integer 1, such as "+1". The number 1.0 does not count, and a leading blank is
    // not trimmed, so " true" is false.
    const struct {
        const char* value;
        bool hasPwd;
    } passwords[] = {{"1", true},       {R"("1")", true},  {R"("TRUE")", true},  {"true", true},
                     {"2", false},      {R"("0")", false}, {R"("false")", false}, {"false", false},
                     {R"("yes")", false}, {"[true]", false}, {"1.0", false},     {R"(" true")", false},
                     {R"("+1")", true}};
    for (const auto& p : passwords) EXPECT_EQ(withMember("hasPwd", p.value).hasPwd, p.hasPwd) << p.value;
    // An optional flag keeps "unreadable" apart from "false": "yes" gives none here but false for
    // hasPwd, while 0 gives false.
    EXPECT_FALSE(withMember("hasAllDepartment", R"("yes")").hasAllDepartment.has_value());
    EXPECT_EQ(withMember("hasAllDepartment", "0").hasAllDepartment, false);

    // Fractions are cut toward zero and 1e30 is held at INT64_MAX. Whatever cannot be read,
    // including " 42" with its blank and true, becomes 0 and not an error.
    const struct {
        const char* value;
        std::int64_t time;
    } times[] = {{"1.9", 1}, {"-1.9", -1}, {R"("abc")", 0}, {"[1]", 0}, {R"("42")", 42}, {"null", 0},
                 {R"(" 42")", 0}, {"true", 0}, {"1e30", INT64_MAX}};
    for (const auto& t : times) EXPECT_EQ(withMember("createTime", t.value).createTime, t.time) << t.value;

    // Numbers and booleans turn into their text form. Null depends on the member: none for an
    // optional one, an empty text for a plain one.
    EXPECT_EQ(withMember("id", "42").id, "42");
    EXPECT_EQ(withMember("phone", "true").phone, "true");
    EXPECT_EQ(withMember("nickname", "1.5").nickname, "1.5");
    EXPECT_FALSE(withMember("nickname", "null").nickname.has_value());
    EXPECT_EQ(withMember("email", "null").email, "");
}

TEST(User, TextListsAndRoles) {
    // A text with commas is split and its pieces trimmed, and empty pieces stay, so "a,,b," gives
    // four entries. Without a comma the text is taken as it stands, blanks included. Array
    // elements are converted one by one with null as an empty text; other kinds give no list.
    const struct {
        const char* value;
        std::optional<std::vector<std::string>> list;
    } cases[] = {
        {R"("admin, ops ,x")", std::vector<std::string>{"admin", "ops", "x"}},
        {R"("admin")", std::vector<std::string>{"admin"}},
        {R"(" admin ")", std::vector<std::string>{" admin "}},
        {R"("a,,b,")", std::vector<std::string>{"a", "", "b", ""}},
        {"[1, null, \"x\"]", std::vector<std::string>{"1", "", "x"}},
        {"5", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(withMember("currentRoleName", c.value).currentRoleName, c.list) << c.value;

    const User user = withMember("userRoleVos", R"([{"roleId": 7, "permissions": "read,write"}, "x", null])");
    ASSERT_EQ(user.userRoleVos->size(), 3u);
    EXPECT_EQ((*user.userRoleVos)[0].roleId, "7");
    EXPECT_EQ((*user.userRoleVos)[0].permissions, (std::vector<std::string>{"read", "write"}));
    // Elements that are not objects become empty roles instead of being dropped, so positions and
    // the count match the input.
    EXPECT_EQ((*user.userRoleVos)[1], UserRoleVo{});
    EXPECT_EQ((*user.userRoleVos)[2], UserRoleVo{});
    // A single role outside an array is not wrapped into a list.
    EXPECT_FALSE(withMember("userRoleVos", R"({"roleId": "1"})").userRoleVos.has_value());
}

TEST(User, ModelMappingInfoIsTheOneStrictKey) {
    EXPECT_THROW(withMember("modelMappingInfo", R"("on")"), JsonTypeError);
    EXPECT_THROW(withMember("modelMappingInfo", "[]"), JsonTypeError);
    EXPECT_FALSE(withMember("modelMappingInfo", "null").modelMappingInfo.has_value());
    // Only the outer value is strict. Inside it the lenient rules hold again: "maybe" gives none,
    // the text "a" a list of one and the number 3 the text "3".
    const User user = withMember("modelMappingInfo", R"({"mappingEnabled": "maybe", "mappedModels": "a", "defaultModel": 3})");
    EXPECT_EQ(user.modelMappingInfo, (ModelMappingInfo{std::nullopt, std::vector<std::string>{"a"}, "3"}));
}

TEST(User, WrittenRecordReadsBackEqualInEveryField) {
    const User original = userFrom(R"({
      "id": "u1", "createTime": 10, "modifyTime": 11, "username": "ann", "nickname": "Ann", "email": "a@x.io",
      "phone": "123", "company": "Co", "lastLoginTime": 12, "region": "EU", "currentOrgId": "o1",
      "currentOrgName": "Org", "currentRoleName": "admin, ops,a\u002cb", "hasAllDepartment": true,
      "userRoleVos": [{"roleId": "r", "roleName": "R", "orgId": "o", "orgName": "O", "permissions": ["p,q"]}],
      "language": "en", "timezone": "UTC", "firstname": "A", "lastname": "N", "security": 2,
      "enableModelMapping": 1, "modelMappingInfo": {"mappingEnabled": true, "mappedModels": ["m1"],
      "defaultModel": "m1"}, "hasPwd": true, "authService": "mail"})");
    const User reread = User::fromJson(Json::parse(original.toJson().dump()));
    // Equality compares ids only, so compare the whole written form.
    EXPECT_EQ(reread.toJson(), original.toJson());
    EXPECT_EQ(original.currentRoleName, (std::vector<std::string>{"admin", "ops", "a", "b"}));
    EXPECT_EQ(reread.userRoleVos, original.userRoleVos);
    EXPECT_EQ(reread.modelMappingInfo, original.modelMappingInfo);
}

TEST(User, EqualityNamesAndCopies) {
    // The number 42 is stored as the text "42", so the ids match and the differing username does
    // not count.
    EXPECT_EQ(withMember("id", "42"), userFrom(R"({"id": "42", "username": "other"})"));
    EXPECT_NE(withMember("id", "42"), withMember("id", "43"));

    // The trimmed username wins; the trimmed nickname is used only when the username is blank, and
    // an empty text remains if both are missing.
    EXPECT_EQ(userFrom(R"({"username": "  ", "nickname": " Ann "})").displayUserName(), "Ann");
    EXPECT_EQ(userFrom(R"({"username": " bo ", "nickname": "Ann"})").displayUserName(), "bo");
    EXPECT_EQ(userFrom("{}").displayUserName(), "");

    const User user = userFrom(R"({"id": "1", "username": "ann", "nickname": "Ann", "phone": "555", "hasPwd": true})");
    // Arguments that are left out keep the current values, as the checks below show for the names
    // and the flag.
    const User changed = user.copyWith(std::string("new@x.io"));
    EXPECT_EQ(changed.email, "new@x.io");
    EXPECT_EQ(changed.username, "ann");
    EXPECT_EQ(changed.nickname, "Ann");
    EXPECT_TRUE(changed.hasPwd);
    // The arguments go by position: email, nickname, username. Swapping the last two would compile
    // without a complaint, since they have the same type.
    EXPECT_EQ(user.copyWith(std::nullopt, std::string("N"), std::string("u")).toJson()["nickname"], "N");
    EXPECT_EQ(user.copyWith(std::nullopt, std::string("N"), std::string("u")).username, "u");

    // Only the phone is put in quotes, and an empty region leaves nothing after its colon.
    EXPECT_EQ(changed.toString(), R"(User(id: 1, username: ann, email: new@x.io, phone: "555", region: ))");
}

}  // namespace
