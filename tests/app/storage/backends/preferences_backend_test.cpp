#include "app/storage/backends/preferences_backend.h"

#include "app/storage/backends/storage_errors.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

using base::Json;

class PreferencesBackendTest : public testing::Test {
protected:
    QTemporaryDir root;
    QString path = QDir(root.path()).filePath(QStringLiteral("preferences.json"));
    std::shared_ptr<PreferencesFile> file = std::make_shared<PreferencesFile>(path);
    PreferencesBackend backend{file};

    Json onDisk() const {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return Json::parse(f.readAll().toStdString());
    }
};

TEST_F(PreferencesBackendTest, KeepsTextsInTheFileAndRemovesOnEmpty) {
    test::await(backend.write("a", std::string("1")));
    test::await(backend.write("b", std::string("true")));
    EXPECT_EQ(onDisk().dump(), R"({"a":"1","b":"true"})");
    EXPECT_EQ(test::await(PreferencesBackend(std::make_shared<PreferencesFile>(path)).read("a")), "1");

    test::await(backend.write("a", std::string()));
    test::await(backend.write("b", std::nullopt));
    test::await(backend.write("never there", std::nullopt));
    EXPECT_EQ(onDisk().dump(), "{}");
    EXPECT_EQ(test::await(backend.read("a")), std::nullopt);
}

TEST_F(PreferencesBackendTest, ClearRemovesEveryKey) {
    file->setValue("legacy", 5);
    test::await(backend.write("a", std::string("x")));
    test::await(backend.clear());
    EXPECT_TRUE(file->keys().empty());
}

TEST_F(PreferencesBackendTest, ValuesThatAreNotTextsAndDamagedFilesAreErrors) {
    file->setValue("number", 5);
    EXPECT_THROW(test::await(backend.read("number")), StoredValueFormatError);
    storage_test::writeFile(path, "{\"a\":");
    EXPECT_THROW(test::await(backend.read("a")), StoredValueFormatError);
    storage_test::writeFile(path, "[]");
    EXPECT_THROW(test::await(backend.write("a", std::string("x"))), StoredValueFormatError);
}

TEST_F(PreferencesBackendTest, LegacyValuesKeepTheirTypes) {
    file->setValue("n", 42);
    file->setValue("b", true);
    file->setValue("l", Json::array({"x", "y"}));
    PreferencesFile reopened(path);
    EXPECT_EQ(reopened.value("n"), Json(42));
    EXPECT_EQ(reopened.value("b"), Json(true));
    EXPECT_EQ(reopened.value("l"), Json::array({"x", "y"}));
}

// A store that does not do what it is asked, to show the read-back.
class FaultyPreferences : public PreferencesFile {
public:
    using PreferencesFile::PreferencesFile;
    bool dropWrites = false;
    bool keepOnRemove = false;
    bool reportRemoveFailure = false;

    void setValue(const std::string& key, Json value) override {
        PreferencesFile::setValue(key, dropWrites ? Json("something else") : std::move(value));
    }
    bool remove(const std::string& key) override {
        if (keepOnRemove) return true;
        if (reportRemoveFailure) {
            PreferencesFile::remove(key);
            return false;
        }
        return PreferencesFile::remove(key);
    }
};

TEST_F(PreferencesBackendTest, WritesAndRemovalsThatDoNotReadBackFailWithTheirTexts) {
    auto faulty = std::make_shared<FaultyPreferences>(path);
    PreferencesBackend checked(faulty);
    const auto failure = [&](const std::optional<std::string>& value) -> std::string {
        try {
            test::await(checked.write("lumvale.v1.settings.language", value));
        } catch (const StorageStateError& error) {
            return error.what();
        }
        return "no failure";
    };
    faulty->dropWrites = true;
    EXPECT_EQ(failure("en"), "Preference write verification failed for lumvale.v1.settings.language");
    faulty->dropWrites = false;
    faulty->keepOnRemove = true;
    EXPECT_EQ(failure(std::nullopt), "Preference remove verification failed for lumvale.v1.settings.language");
    faulty->keepOnRemove = false;
    faulty->reportRemoveFailure = true;
    EXPECT_EQ(failure(""), "Preference remove verification failed for lumvale.v1.settings.language");
}

TEST(PreferencesBackendOpen, UsesTheApplicationDataFolderOfTheUser) {
    test::TempHome home;
    auto backend = PreferencesBackend::open();
    test::await(backend->write("k", std::string("v")));
    EXPECT_TRUE(backend->file()->path().startsWith(home.path()));
    EXPECT_TRUE(QFile::exists(backend->file()->path()));
}

}  // namespace
