// The instance lock: the first holder wins, a second is refused without a failure, and
// the lock passes on once its holder goes.
#include "app/provider/single_instance_lock.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace lumvale {
namespace {

TEST(SingleInstanceLockTest, OneHolderAtATime) {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("data/Lumvale"));
    auto first = std::make_unique<SingleInstanceLock>(folder);
    ASSERT_TRUE(first->tryAcquire());
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "the private folder is made";
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    SingleInstanceLock second(folder);
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_FALSE(second.failure()) << "refused because another holds it, not broken";

    first.reset();
    EXPECT_TRUE(second.tryAcquire());
}

TEST(SingleInstanceLockTest, AFolderThatCannotBeMadeIsAFailure) {
    QTemporaryDir home;
    QFile blocker(home.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstanceLock lock(home.filePath(QStringLiteral("file/Lumvale")));
    EXPECT_FALSE(lock.tryAcquire());
    EXPECT_TRUE(lock.failure());
}

}  // namespace
}  // namespace lumvale
