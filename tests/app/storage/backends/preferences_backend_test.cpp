/*
 * Checks a backend that keeps text values in a JSON preferences file and reads each change back.
 * Values pass through the backend to a shared PreferencesFile, which loads the file once, answers
 * later reads from memory and rewrites the file on each change. Tests therefore look at the disk
 * separately, or build a second PreferencesFile on the same path to stand for a restart. Further
 * tests cover damaged content, a full disk and a store that misbehaves.
 */
#include "app/storage/backends/preferences_backend.h"

#include "app/storage/backends/storage_errors.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"
#include "tests/support/small_file_system.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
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
    // A second PreferencesFile has nothing in memory, so this value can only come from the disk.
    EXPECT_EQ(test::await(PreferencesBackend(std::make_shared<PreferencesFile>(path)).read("a")), "1");

    // Empty text, no value and a key that was never stored all end the same way: the key is
    // absent, and no failure is raised.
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
    // The file is read once: a damaged one is found by the next start.
    storage_test::writeFile(path, "{\"a\":");
    EXPECT_THROW(test::await(PreferencesBackend(std::make_shared<PreferencesFile>(path)).read("a")),
                 StoredValueFormatError);
    // Valid JSON whose top level is not an object is refused like broken JSON. Both calls use one
    // object, so the failed load must not leave an empty map in memory, which would make the read
    // return nothing and a later write replace the damaged file.
    storage_test::writeFile(path, "[]");
    PreferencesBackend restarted(std::make_shared<PreferencesFile>(path));
    EXPECT_THROW(test::await(restarted.write("a", std::string("x"))), StoredValueFormatError);
    EXPECT_THROW(test::await(restarted.read("a")), StoredValueFormatError) << "a failed read is not kept";
}

TEST_F(PreferencesBackendTest, TheFileIsReadOnceAndKeptInStepWithTheWrites) {
    test::await(backend.write("a", std::string("1")));
    // Another program's change is not seen: reads come from what was read and written.
    storage_test::writeFile(path, R"({"a":"changed"})");
    EXPECT_EQ(test::await(backend.read("a")), "1");
    // Saving b writes out the whole map from memory, so a returns to 1 on disk and the outside
    // change is overwritten.
    test::await(backend.write("b", std::string("2")));
    EXPECT_EQ(onDisk().dump(), R"({"a":"1","b":"2"})");
}

// A start-up on a full disk must not lose the preferences: the write fails
// with the OS error, the file and what readers see stay as they were, no
// temporary is left, and once space is freed the next start reads and writes.
TEST(PreferencesOnAFullDisk, AFailedWriteKeepsTheOldFileWholeAndTheNextStartWorks) {
    const auto mount = test::SmallFileSystem::mountPoint();
    // Without a mount point the test hands itself to runCurrentTestInside and returns, so the
    // steps below run only where the small file system is there to be filled.
    if (!mount) return test::SmallFileSystem::runCurrentTestInside();
    const QString folder = QDir(*mount).filePath(QStringLiteral("app"));
    const QString path = QDir(folder).filePath(QStringLiteral("preferences.json"));
    PreferencesBackend running(std::make_shared<PreferencesFile>(path));
    test::await(running.write("lumvale.v1.meta.schema_version", std::string("1")));
    test::await(running.write("lumvale.v1.settings.language", std::string("en")));

    const QString filler = test::SmallFileSystem::fill(*mount);
    try {
        test::await(running.write("lumvale.v1.network.active", std::string(8192, 'n')));
        ADD_FAILURE() << "a write on a full disk reported success";
    } catch (const StorageFileError& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("No space left on device"));
    }
    // The refused value must not stay in memory: the same running backend still answers with the
    // old language and reports the new key as absent.
    EXPECT_EQ(test::await(running.read("lumvale.v1.settings.language")), "en");
    EXPECT_EQ(test::await(running.read("lumvale.v1.network.active")), std::nullopt);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("preferences.json")});

    PreferencesBackend startedOnAFullDisk(std::make_shared<PreferencesFile>(path));
    EXPECT_EQ(test::await(startedOnAFullDisk.read("lumvale.v1.meta.schema_version")), "1");

    ASSERT_TRUE(QFile::remove(filler));
    PreferencesBackend startedAfterwards(std::make_shared<PreferencesFile>(path));
    EXPECT_EQ(test::await(startedAfterwards.read("lumvale.v1.settings.language")), "en");
    test::await(startedAfterwards.write("lumvale.v1.network.active", std::string("n1")));
    EXPECT_EQ(test::await(PreferencesBackend(std::make_shared<PreferencesFile>(path)).read("lumvale.v1.network.active")),
              "n1");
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
        // The key does get a value, only a different one, so a check that it exists would pass and
        // the texts have to be compared.
        PreferencesFile::setValue(key, dropWrites ? Json("something else") : std::move(value));
    }
    bool remove(const std::string& key) override {
        // Claims success and leaves the key in place, which only a read after the removal can
        // reveal.
        if (keepOnRemove) return true;
        // The opposite case: the key is gone but the result says false, so the returned flag has
        // to be checked as well.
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
    // Returns the error text, or a fixed phrase when nothing is thrown, so each expectation is one
    // comparison; an exception of another type leaves the lambda and fails the test.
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
    // The removal needs a value to leave behind; the failed write just above has put one there.
    faulty->keepOnRemove = true;
    EXPECT_EQ(failure(std::nullopt), "Preference remove verification failed for lumvale.v1.settings.language");
    faulty->keepOnRemove = false;
    faulty->reportRemoveFailure = true;
    EXPECT_EQ(failure(""), "Preference remove verification failed for lumvale.v1.settings.language");
}

TEST(PreferencesBackendOpen, UsesTheApplicationDataFolderOfTheUser) {
    // Has to exist before open(), which picks the folder from the user's home.
    test::TempHome home;
    auto backend = PreferencesBackend::open();
    test::await(backend->write("k", std::string("v")));
    EXPECT_TRUE(backend->file()->path().startsWith(home.path()));
    EXPECT_TRUE(QFile::exists(backend->file()->path()));
}

}  // namespace
