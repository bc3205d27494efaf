#pragma once
// Whether this process is the program's first instance: a lock file in the user's
// private data folder, held from `tryAcquire` until the lock goes.
#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace lumvale {

// A lock left by a process that no longer runs is taken over. Thread rule: any one
// thread. Not guaranteed: two users of one computer each get a first instance (each has
// a data folder of their own), and a data folder on a network share that two computers
// use may let both run.
class SingleInstanceLock {
public:
    // `folder`: where the lock file goes (made owner-only when missing); empty: the
    // user's private data folder.
    explicit SingleInstanceLock(QString folder = {});
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True: this process holds the lock, so it is the first instance. False, with
    // `failure` set when the lock could not even be tried (no folder), else because
    // another instance holds it.
    bool tryAcquire();
    const std::optional<std::string>& failure() const { return _failure; }
    QString path() const { return _path; }

private:
    QString _path;
    std::unique_ptr<QLockFile> _lock;
    std::optional<std::string> _failure;
};

}  // namespace lumvale
