/*
 * Stores strings in the credential store, running one keychain job per operation and wrapping it
 * as a future that the coroutines await. Writing and removing first wait until the stored index of
 * keys is loaded into _index, and save the index again when they change it; read goes straight to
 * the store. A key is indexed before its item is written and dropped after its item is deleted, so
 * stopping between the two steps leaves a key without an item, which deletion accepts.
 */
#include "plugins/secure_storage/keychain_secure_storage_plugin.h"

#include "base/json.h"

#include <qt6keychain/keychain.h>

#include <vector>

namespace {

// QtKeychain runs its jobs one at a time in the order they were started, so a
// later index write always lands after an earlier one.
template <class Result, class JobType, class OnSuccess>
base::Future<Result> runJob(JobType* job, OnSuccess onSuccess) {
    base::Completer<Result> completer;
    QObject::connect(job, &QKeychain::Job::finished, [completer, onSuccess](QKeychain::Job* finished) mutable {
        auto* typed = static_cast<JobType*>(finished);
        try {
            if constexpr (std::is_void_v<Result>) {
                // Despite its name, onSuccess also runs for failed jobs, so each handler checks
                // error() itself.
                onSuccess(*typed);
                completer.complete();
            } else {
                completer.complete(onSuccess(*typed));
            }
        } catch (...) {
            // Whatever the handler throws, such as from fail, becomes the future's error; it must
            // not escape into Qt's signal delivery.
            completer.completeError(std::current_exception());
        }
    });
    // Started only after the handler is connected, so the finish cannot be missed.
    job->start();
    return completer.future();
}

[[noreturn]] void fail(const QKeychain::Job& job) {
    throw engine::SecureStorageException(static_cast<int>(job.error()), job.errorString().toStdString());
}

base::Future<std::optional<std::string>> readEntry(const QString& service, const std::string& key) {
    // Not deleted here: QtKeychain jobs delete themselves after finishing by default.
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(QString::fromStdString(key));
    return runJob<std::optional<std::string>>(job, [](QKeychain::ReadPasswordJob& done) -> std::optional<std::string> {
        // A missing entry is an ordinary answer and must be told apart from a store that failed.
        if (done.error() == QKeychain::EntryNotFound) return std::nullopt;
        if (done.error() != QKeychain::NoError) fail(done);
        return done.textData().toStdString();
    });
}

base::Future<void> writeEntry(const QString& service, const std::string& key, const std::string& value) {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(QString::fromStdString(key));
    job->setTextData(QString::fromStdString(value));
    return runJob<void>(job, [](QKeychain::WritePasswordJob& done) {
        if (done.error() != QKeychain::NoError) fail(done);
    });
}

base::Future<void> deleteEntry(const QString& service, const std::string& key) {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(QString::fromStdString(key));
    return runJob<void>(job, [](QKeychain::DeletePasswordJob& done) {
        // Deleting an absent entry succeeds. removeAll relies on this for keys whose item is
        // already gone, and _saveIndex for an empty index that was never stored.
        if (done.error() != QKeychain::NoError && done.error() != QKeychain::EntryNotFound) fail(done);
    });
}

}  // namespace

KeychainSecureStoragePlugin::KeychainSecureStoragePlugin(QString service) : _service(std::move(service)) {}

void KeychainSecureStoragePlugin::_requireOrdinaryKey(const std::string& key) {
    // A value stored under this key would overwrite the index itself.
    if (key == kIndexKey) throw std::invalid_argument("The key " + key + " is reserved for the secure storage index");
}

base::Future<void> KeychainSecureStoragePlugin::_indexReady() {
    // Loaded once; a failed load (a locked store) is tried again next time.
    if (!_indexLoad.isValid() || _indexLoad.hasError()) _indexLoad = _loadIndex();
    return _indexLoad;
}

base::Future<void> KeychainSecureStoragePlugin::_loadIndex() {
    const auto stored = co_await readEntry(_service, kIndexKey);
    std::set<std::string> keys;
    if (stored) {
        const auto json = base::json::parse(*stored);
        // Failing here stops the waiting write or removal before it can replace the unreadable
        // index with a shorter one.
        if (!json || !json->is_array()) {
            throw engine::SecureStorageException(QKeychain::OtherError, "The key index is damaged");
        }
        for (const auto& key : *json) {
            // Entries of other types are skipped: ["a", 3, "b"] yields a and b.
            if (key.is_string()) keys.insert(key.get<std::string>());
        }
    }
    // Keys indexed while the load ran stay indexed.
    _index.insert(keys.begin(), keys.end());
}

base::Future<void> KeychainSecureStoragePlugin::_saveIndex() {
    // An empty index is stored as no item at all, which _loadIndex reads back as empty.
    if (_index.empty()) {
        co_await deleteEntry(_service, kIndexKey);
        co_return;
    }
    co_await writeEntry(_service, kIndexKey, base::Json(_index).dump());
}

base::Future<std::optional<std::string>> KeychainSecureStoragePlugin::read(std::string key) {
    _requireOrdinaryKey(key);
    co_return co_await readEntry(_service, key);
}

base::Future<void> KeychainSecureStoragePlugin::write(std::string key, std::string value) {
    _requireOrdinaryKey(key);
    co_await _indexReady();
    // Indexed before it is written, so no item of ours is ever unknown to removeAll.
    if (_index.insert(key).second) co_await _saveIndex();
    co_await writeEntry(_service, key, value);
}

base::Future<void> KeychainSecureStoragePlugin::remove(std::string key) {
    _requireOrdinaryKey(key);
    co_await _indexReady();
    co_await deleteEntry(_service, key);
    if (_index.erase(key) > 0) co_await _saveIndex();
}

base::Future<void> KeychainSecureStoragePlugin::removeAll() {
    co_await _indexReady();
    // Works on a copy because _index may change during each co_await, which could invalidate an
    // iterator into it. Keys added meanwhile are not in the copy and stay indexed.
    const std::vector<std::string> keys(_index.begin(), _index.end());
    for (const auto& key : keys) co_await deleteEntry(_service, key);
    // Reached only when every deletion succeeded; after a failure all keys stay indexed and the
    // call can be repeated.
    for (const auto& key : keys) _index.erase(key);
    co_await _saveIndex();
}
