/*
 * Tells whether this process is the first instance by taking a QLockFile named instance.lock. The
 * constructor only works out the path and prepares the lock; `tryAcquire` makes the folder and
 * takes the lock. Destroying the QLockFile releases it.
 */
#include "app/provider/single_instance_lock.h"

#include "app/storage/backends/native_path.h"
#include "app/utils/owner_only_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumvale {

namespace {

QString lockFolder(QString folder) {
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : folder;
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(QString folder)
    : _path(QDir(lockFolder(std::move(folder))).filePath(QStringLiteral("instance.lock"))),
      _lock(std::make_unique<QLockFile>(_path)) {
    // Age alone never makes the lock stale: only its owner's end does.
    _lock->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::tryAcquire() {
    // A repeated call answers from the lock already held, without locking a second time.
    if (_lock->isLocked()) return true;
    if (const auto failure = owner_only::makeFolder(nativePath(QFileInfo(_path).absolutePath()))) {
        _failure = *failure;
        return false;
    }
    // A timeout of 0 makes one attempt and does not wait for the holder.
    if (_lock->tryLock(0)) return true;
    // LockFailedError means another instance holds the lock, which is an ordinary answer, so only
    // other errors are recorded.
    if (_lock->error() != QLockFile::LockFailedError) {
        _failure = "the instance lock " + _path.toStdString() + " cannot be written";
    }
    return false;
}

}  // namespace lumvale
