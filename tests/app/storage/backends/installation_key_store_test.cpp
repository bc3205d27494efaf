/*
 * Checks a store that keeps a random 32-byte key in one file, comparing what its asynchronous
 * calls return with the bytes on disk. Each test starts with an empty temporary folder and a path
 * two folders down, so creating the key has to create its parents too. Every call is awaited
 * before the next, so each check sees the finished effect of the step before.
 */
#include "app/storage/backends/installation_key_store.h"

#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumvale;

namespace {

class InstallationKeyStoreTest : public testing::Test {
protected:
    QTemporaryDir root;
    QString path = QDir(root.path()).filePath(QStringLiteral("a/b/install.key"));
    InstallationKeyStore store{path};

    QByteArray keyFile() const {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

TEST_F(InstallationKeyStoreTest, CreatesOneRandomOwnerOnlyKeyAndKeepsIt) {
    EXPECT_FALSE(test::await(store.exists()));
    const QByteArray key = test::await(store.getOrCreate());
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(keyFile(), key);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(test::await(store.getOrCreate()), key);
    EXPECT_EQ(test::await(store.read()), key);
    EXPECT_NE(test::await(InstallationKeyStore(path + "2").getOrCreate()), key);
}

TEST_F(InstallationKeyStoreTest, AFileOfAnotherLengthReadsAsAbsentAndIsReplaced) {
    for (const int length : {0, 31, 33}) {
        const QByteArray wrong(length, 'w');
        storage_test::writeFile(path, wrong);
        EXPECT_TRUE(test::await(store.exists())) << length;
        EXPECT_EQ(test::await(store.read()), std::nullopt) << length;
        const QByteArray key = test::await(store.getOrCreate());
        EXPECT_EQ(key.size(), 32);
        // An empty array is a prefix of every array, so length 0 is left out; left(32) cuts the
        // 33-byte case to the key's size, since a 32-byte key could never start with 33 bytes.
        if (length > 0) {
            EXPECT_FALSE(key.startsWith(wrong.left(32))) << "a new key, not the old bytes";
        }
        EXPECT_EQ(keyFile(), key);
    }
}

TEST_F(InstallationKeyStoreTest, RemoveDeletesTheFileIfThere) {
    test::await(store.remove());
    test::await(store.getOrCreate());
    test::await(store.remove());
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
