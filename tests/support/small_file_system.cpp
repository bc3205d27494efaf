/*
 * Gives a test a tmpfs of limited size by running that one test again in a child process. The
 * outer run goes through runCurrentTestInside, which hands the mount folder to the child in an
 * environment variable; mountPoint reads the same variable, and its presence is what tells the two
 * runs apart. In the child the test can then use fill and setReadOnly on that folder. The child's
 * exit state and its output decide whether the outer test passes, fails or is skipped.
 */
#include "tests/support/small_file_system.h"

#include "tests/support/required_condition.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace test {

namespace {

constexpr char kMountVariable[] = "LUMVALE_TEST_SMALL_FS";
// Set where these tests must run rather than skip.
constexpr char kRequireVariable[] = "LUMVALE_REQUIRE_SMALL_FS";
// What the inner shell exits with when the mount itself fails.
constexpr int kCannotMount = 77;

}  // namespace

std::optional<QString> SmallFileSystem::mountPoint() {
    if (!qEnvironmentVariableIsSet(kMountVariable)) return std::nullopt;
    return qEnvironmentVariable(kMountVariable);
}

void SmallFileSystem::runCurrentTestInside(int sizeKiB) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) return skipUnlessRequired(kRequireVariable, "unshare is not installed: no private file system");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite, dot, test name: suite Disk and test Full give the filter Disk.Full, so the child runs
    // this test alone.
    const QString filter = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
    QTemporaryDir mount;
    ASSERT_TRUE(mount.isValid());

    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kMountVariable), mount.path());
    inner.setProcessEnvironment(environment);
    // unshare and mount write their complaints to stderr; merged, they are part of the output that
    // is searched and quoted below.
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // The words after the script become its $0, $1 and the rest: sh, the mount folder, then this
    // test binary and its filter. After the shift, exec replaces the shell with the binary, so the
    // binary's exit code is the one seen here. A sizeKiB of 256 mounts with size=256k.
    inner.start(unshare, {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("mount -t tmpfs -o size=%1k tmpfs \"$1\" || exit %2; shift; exec \"$@\"")
                              .arg(sizeKiB)
                              .arg(kCannotMount),
                          QStringLiteral("sh"), mount.path(), QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                          QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(inner.waitForFinished(240000)) << "the inner run of " << filter.toStdString() << " did not end";
    const std::string output = inner.readAll().toStdString();
    if (inner.exitStatus() == QProcess::NormalExit && inner.exitCode() == kCannotMount) {
        return skipUnlessRequired(kRequireVariable, "no private tmpfs can be mounted here (unshare -rm): " + output);
    }
    // A refused namespace ends unshare with exit code 1, just as failing tests end the binary, so
    // it is told apart by its message.
    if (output.find("unshare failed") != std::string::npos) {
        return skipUnlessRequired(kRequireVariable, "no private mount namespace can be made here: " + output);
    }
    EXPECT_EQ(inner.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(inner.exitCode(), 0) << output;
    // A filter that matched nothing would pass without testing anything.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

QString SmallFileSystem::fill(const QString& mountPoint) {
    const QString path = QDir(mountPoint).filePath(QStringLiteral("filler"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    const std::string block(4096, 'f');
    // A short write still counts as progress; the write after it then reports the full disk.
    for (;;) {
        const ssize_t done = ::write(fd, block.data(), block.size());
        if (done > 0) continue;
        EXPECT_EQ(errno, ENOSPC) << std::strerror(errno);
        break;
    }
    // The last partial block: fill the bytes that still fit.
    while (::write(fd, block.data(), 1) == 1) {
    }
    ::close(fd);
    return path;
}

void SmallFileSystem::setReadOnly(const QString& mountPoint, bool readOnly) {
    const QByteArray target = QFile::encodeName(mountPoint);
    // A remount changes the flags of what is already mounted, so source, type and data stay null.
    // Leaving MS_RDONLY out makes it writable again.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    ASSERT_EQ(::mount(nullptr, target.constData(), nullptr, flags, nullptr), 0) << std::strerror(errno);
}

}  // namespace test
