#include "app/storage/backends/encrypted_file_backend.h"

#include "app/storage/backends/storage_errors.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace lumvale;

namespace {

const QByteArray kKey(32, '\x21');

class EncryptedFileBackendTest : public testing::Test {
protected:
    QTemporaryDir root;
    QString folder = QDir(root.path()).filePath(QStringLiteral("storage/sensitive"));
    EncryptedFileBackend backend{folder, StorageCrypto{}, kKey};

    QString fileOf(const std::string& key) const { return QDir(folder).filePath(EncryptedFileBackend::fileNameFor(key)); }
};

TEST(EncryptedFileName, IsTheSha256OfTheLowBytesOfEachUtf16Unit) {
    EXPECT_EQ(EncryptedFileBackend::fileNameFor("lumvale.v1.auth.release.user_info"),
              "fa7fc3f9bf8a01bf7aca2887f808e37a9409acae2cc0e6fd18aea22e403a5fb6.secure");
    // U+00E9 gives the byte E9 (not its UTF-8 form) and U+20AC gives AC (not "?").
    EXPECT_EQ(EncryptedFileBackend::fileNameFor("k\xC3\xA9\xE2\x82\xAC"),
              "ff33a881c3f7bd4390469ec55d74274fd1c63340863560c159d773d138bc03f1.secure");
}

TEST_F(EncryptedFileBackendTest, WritesAnEncryptedFileThatReadsBack) {
    test::await(backend.write("k", std::string("{\"id\":\"u1\"}")));
    QFile file(fileOf("k"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.startsWith("{\"version\":1,\"nonce\":"));
    // The value's braces, quotes and colon are outside the Base64 alphabet, so it can show in the
    // file only in plain text, never by chance in the random nonce and cipher text.
    EXPECT_FALSE(stored.contains("{\"id\":\"u1\"}"));
    EXPECT_EQ(StorageCrypto{}.decryptString(stored.toStdString(), kKey), "{\"id\":\"u1\"}")
        << "an envelope under the key";
    EXPECT_EQ(test::await(backend.read("k")), "{\"id\":\"u1\"}");
    // Another backend with the key reads what is on the disk.
    EncryptedFileBackend other(folder, StorageCrypto{}, kKey);
    EXPECT_EQ(test::await(other.read("k")), "{\"id\":\"u1\"}");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << "no temporary file stays behind";
}

TEST_F(EncryptedFileBackendTest, EmptyOrNoValueRemovesTheFile) {
    for (const std::optional<std::string>& removal : {std::optional<std::string>(""), std::optional<std::string>()}) {
        test::await(backend.write("k", std::string("v")));
        test::await(backend.write("k", removal));
        EXPECT_FALSE(QFile::exists(fileOf("k")));
        EXPECT_EQ(test::await(backend.read("k")), std::nullopt);
    }
    test::await(backend.remove("absent"));
}

TEST_F(EncryptedFileBackendTest, WritesOfOneKeyRunInTheOrderAsked) {
    auto first = backend.write("k", std::string("first"));
    auto second = backend.write("k", std::string("second"));
    test::await(second);
    EXPECT_TRUE(first.isCompleted() && !first.hasError());
    EXPECT_EQ(test::await(backend.read("k")), "second");

    // A failing write does not stop the one queued behind it.
    auto failing = backend.write("k", std::string("\xFF not text"));
    auto third = backend.write("k", std::string("third"));
    test::await(third);
    EXPECT_TRUE(failing.hasError());
    EXPECT_EQ(test::await(backend.read("k")), "third");
}

// The client may quit right after asking for writes: the one on the disk
// completes, the one queued behind it fails, and neither touches the backend.
TEST_F(EncryptedFileBackendTest, ABackendDestroyedDuringItsWritesIsNotTouchedAgain) {
    auto closing = std::make_unique<EncryptedFileBackend>(folder, StorageCrypto{}, kKey);
    auto written = closing->write("k", std::string("written"));
    auto queued = closing->write("k", std::string("queued"));
    closing.reset();
    ASSERT_TRUE(test::runUntilComplete(queued));
    ASSERT_TRUE(test::runUntilComplete(written));
    EXPECT_FALSE(written.hasError());
    EXPECT_THROW(queued.result(), StorageStateError);
    EXPECT_EQ(test::await(backend.read("k")), "written");
}

TEST_F(EncryptedFileBackendTest, ReadBackThatDiffersFailsWithTheVerificationText) {
    // The read-back goes through read(); a backend whose files read as something
    // else shows that the write compares what it reads.
    struct Tampered : EncryptedFileBackend {
        using EncryptedFileBackend::EncryptedFileBackend;
        base::Future<std::optional<std::string>> read(std::string) override { co_return std::string("other"); }
    } tampered(folder, StorageCrypto{}, kKey);
    try {
        test::await(tampered.write("lumvale.v1.auth.test.user_info", std::string("mine")));
        ADD_FAILURE() << "the write did not fail";
    } catch (const StorageStateError& error) {
        EXPECT_STREQ(error.what(), "Encrypted file verification failed for lumvale.v1.auth.test.user_info");
    }
}

TEST_F(EncryptedFileBackendTest, DamagedFilesFailTheReadWithTheirKindOfError) {
    storage_test::writeFile(fileOf("bytes"), QByteArray("\xFF\xFE{}", 4));
    EXPECT_THROW(test::await(backend.read("bytes")), StorageFileError) << "not UTF-8: a file error";

    storage_test::writeFile(fileOf("truncated"), "{\"version\":1,\"nonce\":\"AAAA");
    EXPECT_THROW(test::await(backend.read("truncated")), StorageDecryptionException);

    test::await(backend.write("other key", std::string("value")));
    EncryptedFileBackend wrongKey(folder, StorageCrypto{}, QByteArray(32, '\x22'));
    EXPECT_THROW(test::await(wrongKey.read("other key")), StorageDecryptionException);
}

TEST_F(EncryptedFileBackendTest, AFolderThatCannotBeCreatedFailsTheWrite) {
    storage_test::writeFile(QDir(root.path()).filePath(QStringLiteral("storage")), "a file, not a folder");
    EXPECT_THROW(test::await(backend.write("k", std::string("v"))), StorageFileError);
}

}  // namespace
