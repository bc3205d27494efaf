#pragma once
// A small file system of a test's own, for what only a real one shows: a full
// disk, a read-only folder. The test runs twice: the outer run starts the test
// binary again for this test alone, as root of a private user and mount
// namespace (`unshare -rm`) with a small tmpfs mounted on an empty folder; the
// inner run finds the mount point and does the work. Nothing of it is visible
// outside the inner process, and it vanishes with it.
//
//   TEST(Suite, Case) {
//       const auto mount = test::SmallFileSystem::mountPoint();
//       if (!mount) return test::SmallFileSystem::runCurrentTestInside();
//       ... the test, on *mount ...
//   }
#include <QString>

#include <optional>

namespace test {

class SmallFileSystem {
public:
    // Where the small file system is mounted, in the inner run; none in the outer one.
    static std::optional<QString> mountPoint();

    // Outer run: runs the current test inside a small file system of
    // `sizeKiB`. The test fails when the inner run fails or does not run it,
    // and is skipped, saying why, only where no such file system can be made
    // and LUMVALE_REQUIRE_SMALL_FS is not 1 (CI sets it: there it fails).
    static void runCurrentTestInside(int sizeKiB = 256);

    // Inner run: fills the file system until a write fails for want of space;
    // the returned file holds what fitted (remove it to free the space).
    static QString fill(const QString& mountPoint);
    // Inner run: makes the whole file system read-only (even for root), or writable again.
    static void setReadOnly(const QString& mountPoint, bool readOnly);
};

}  // namespace test
