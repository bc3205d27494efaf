// The manifest's models: what a reading keeps, the keys `toJson` writes back,
// and the strict typing that makes a manifest unreadable.
#include "app/update/update_version_m.h"

#include "app/network/_models/model_json.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumvale;

namespace {

// The comparison is on the dumped text, so it fixes the order of the keys as well as their values.
// The unknown entry key "other" and the "android" platform are dropped in reading and so can't
// reappear in writing.
TEST(UpdateManifestModels, WriteBackTheKeysOfEachLevelAsSpecified) {
    const base::Json manifest = base::Json::parse(R"({"windows":{"url":null,"historyVersion":[
        {"version":"1.2","build":"30","force_update":true,"description":"d","buildVal":"v",
         "description_cn":"c","description_en":"e","other":1}]},"android":{}})");
    const UpdateVersionM read = UpdateVersionM::fromJson(manifest);

    EXPECT_EQ(read.toJson().dump(),
              R"({"windows":{"url":null,"historyVersion":[{"version":"1.2","build":"30","force_update":true,)"
              R"("description":"d","buildVal":"v","description_cn":"c","description_en":"e"}]}})");
    // Reading the written form again must give an equal model, so nothing the model keeps is lost
    // by toJson.
    EXPECT_EQ(UpdateVersionM::fromJson(read.toJson()), read);
    // Absent "windows" and "historyVersion" are left out; every entry key is written, null included.
    EXPECT_EQ(UpdateVersionM{}.toJson().dump(), "{}");
    // A missing url is written as null, while a missing history or pin leaves its key out.
    EXPECT_EQ(PlatformInfo{}.toJson().dump(), R"({"url":null})");
    EXPECT_EQ(HistoryVersion{}.toJson().dump(),
              R"({"version":null,"build":null,"force_update":null,"description":null,"buildVal":null,)"
              R"("description_cn":null,"description_en":null})");
}

// A key set to null must leave the same state as a missing key, so neither form may raise the type
// error that a wrong type does.
TEST(UpdateManifestModels, AbsentAndNullReadAlike) {
    EXPECT_EQ(UpdateVersionM::fromJson(base::Json::parse(R"({"windows":null})")),
              UpdateVersionM::fromJson(base::Json::object()));
    EXPECT_EQ(HistoryVersion::fromJson(base::Json::parse(R"({"build":null,"force_update":null})")), HistoryVersion{});
}

// The pin is 64 hex digits, here in mixed case on purpose: reading must not change the case, or
// the written text would differ. Without a pin the key is left out, not written as null.
TEST(UpdateManifestModels, ThePinIsOptionalAndKeptAsWritten) {
    const std::string pin = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
    const PlatformInfo pinned = PlatformInfo::fromJson(base::Json::parse(R"({"url":"u","sha256":")" + pin + "\"}"));
    EXPECT_EQ(pinned.sha256, pin);
    EXPECT_EQ(pinned.toJson().dump(), R"({"url":"u","sha256":")" + pin + "\"}");
    const PlatformInfo unpinned = PlatformInfo::fromJson(base::Json::parse(R"({"url":"u"})"));
    EXPECT_EQ(unpinned.sha256, std::nullopt);
    EXPECT_EQ(unpinned.toJson().dump(), R"({"url":"u"})");
}

struct WrongTypeCase {
    const char* name;
    const char* manifest;
    // Held with its quotes, so that "build" can't be matched by an error about "buildVal".
    const char* key;  // the key the error names
};

// No value is converted: 30 is not read as "30", nor 1 or "true" as true. The error names the
// innermost key whose value is wrong; an entry that is not an object is reported under its list,
// "historyVersion", and a wrong top level as "manifest", which is no key in the JSON. The two bad
// pins are 63 digits long, and 64 characters long with a final g, so length and digits are checked
// separately.
const WrongTypeCase kWrongTypes[] = {
    {"BuildAsNumber", R"({"windows":{"historyVersion":[{"build":30}]}})", "\"build\""},
    {"BuildAsReal", R"({"windows":{"historyVersion":[{"build":30.0}]}})", "\"build\""},
    {"ForceUpdateAsText", R"({"windows":{"historyVersion":[{"force_update":"true"}]}})", "\"force_update\""},
    {"ForceUpdateAsNumber", R"({"windows":{"historyVersion":[{"force_update":1}]}})", "\"force_update\""},
    {"UrlAsNumber", R"({"windows":{"url":1}})", "\"url\""},
    {"VersionAsList", R"({"windows":{"historyVersion":[{"version":["1"]}]}})", "\"version\""},
    {"DescriptionCnAsObject", R"({"windows":{"historyVersion":[{"description_cn":{}}]}})", "\"description_cn\""},
    {"HistoryAsObject", R"({"windows":{"historyVersion":{}}})", "\"historyVersion\""},
    {"EntryAsText", R"({"windows":{"historyVersion":["30"]}})", "\"historyVersion\""},
    {"WindowsAsList", R"({"windows":[]})", "\"windows\""},
    {"ManifestAsList", R"([])", "\"manifest\""},
    {"PinAsNumber", R"({"windows":{"sha256":12}})", "\"sha256\""},
    {"PinOneDigitShort", R"({"windows":{"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"}})",
     "\"sha256\""},
    {"PinWithANonHexDigit", R"({"windows":{"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg"}})",
     "\"sha256\""},
};

class WrongJsonType : public ::testing::TestWithParam<WrongTypeCase> {};

// Just JsonTypeError is caught, so another exception type escapes to the test framework and fails
// the case as well.
TEST_P(WrongJsonType, MakesTheManifestUnreadableNamingTheKey) {
    try {
        UpdateVersionM::fromJson(base::Json::parse(GetParam().manifest));
        ADD_FAILURE() << "read without an error";
    } catch (const JsonTypeError& error) {
        // The key is searched for anywhere in the message, which leaves the rest of the wording
        // free to change.
        EXPECT_NE(std::string(error.what()).find(GetParam().key), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Values, WrongJsonType, ::testing::ValuesIn(kWrongTypes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
