/*
 * Checks a reader that looks for data left by an earlier storage scheme in two places, a
 * preferences file and a secure store, and hands it out raw. The test shares both stores with the
 * reader, so it plants values directly and sees the reader's deletions in the same objects.
 * Detection goes by key names in the preferences alone.
 */
#include "app/storage/backends/legacy_storage_reader.h"

#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

class LegacyStorageReaderTest : public testing::Test {
protected:
    QTemporaryDir root;
    std::shared_ptr<PreferencesFile> preferences =
        std::make_shared<PreferencesFile>(QDir(root.path()).filePath(QStringLiteral("p.json")));
    std::shared_ptr<storage_test::MemorySecureStorage> secure = std::make_shared<storage_test::MemorySecureStorage>();
    LegacyStorageReader reader{preferences, secure};
};

TEST_F(LegacyStorageReaderTest, DetectsTheEarlierSchemesKeysByPrefixOnly) {
    // A listed name has to stand at the start of the key: language matches, while my_language and
    // lumvale.v1.settings.language, which merely contain it, do not.
    const struct {
        const char* key;
        bool legacy;
    } cases[] = {
        {"language", true},
        {"token_ChannelType.release", true},
        {"connection_dns_leak_test_cache_ChannelType.dev_n1", true},
        {"cached_device_unique_id", true},
        {"channel_type", true},
        {"lumvale.v1.settings.language", false},
        {"my_language", false},
        {"clientId", false},
    };
    for (const auto& c : cases) {
        // Clearing first leaves one key per case, so a match from an earlier row cannot carry
        // over.
        preferences->clear();
        preferences->setValue(c.key, "x");
        EXPECT_EQ(test::await(reader.hasLegacyData()), c.legacy) << c.key;
    }
    preferences->clear();
    secure->items["clientId"] = "c";
    EXPECT_FALSE(test::await(reader.hasLegacyData())) << "secure keys do not count";
}

TEST_F(LegacyStorageReaderTest, ReadsAndRemovesRawValues) {
    preferences->setValue("appThemeMode", 2);
    secure->items["quorbel_unique_device_id"] = "raw id";
    EXPECT_EQ(test::await(reader.preferenceKeys()), std::set<std::string>{"appThemeMode"});
    // The number comes back as a JSON number, not as text.
    EXPECT_EQ(test::await(reader.readPreference("appThemeMode")), base::Json(2));
    EXPECT_EQ(test::await(reader.readSecure("quorbel_unique_device_id")), "raw id");
    test::await(reader.deletePreference("appThemeMode"));
    test::await(reader.deleteSecure("quorbel_unique_device_id"));
    EXPECT_EQ(test::await(reader.readPreference("appThemeMode")), std::nullopt);
    EXPECT_TRUE(secure->items.empty());
}

}  // namespace
