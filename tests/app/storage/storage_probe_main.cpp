// Opens storage in a process of its own, for the tests that need restarts.
//
//   storage_probe bootstrap <installation folder> <secure-storage service>
//       bootstraps storage as the client's start-up does (the host answering
//       the folder, the real secure storage) and prints "installation_id=<id>".
//   storage_probe write <sensitive folder> <key file> <key>
//       reads "<n>:…" under the key, prints "ready", then writes n+1, n+2, …
//       forever, printing "wrote <n>" after each write has been verified.
#include "app/storage/backends/encrypted_file_backend.h"
#include "app/storage/backends/installation_key_store.h"
#include "app/storage/lifecycle/app_storage.h"
#include "plugins/secure_storage/keychain_secure_storage_plugin.h"
#include "tests/app/storage/storage_fakes.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <string>

using namespace lumvale;

namespace {

// Large enough that a kill often lands inside a write, small enough for many writes.
constexpr std::size_t kPadding = 16 * 1024;

std::int64_t counterOf(const std::optional<std::string>& value) {
    if (!value) return 0;
    return std::stoll(value->substr(0, value->find(':')));
}

base::Future<void> bootstrap(QString installationFolder, QString service) {
    auto host = std::make_shared<storage_test::FakeLifecycleHost>();
    host->answer = [folder = installationFolder.toStdString()] { return folder; };
    // Built before the wait: g++ 12 destroys a braced temporary of a co_await expression twice.
    StoragePlatform platform{host, std::make_shared<KeychainSecureStoragePlugin>(service),
                             std::make_shared<storage_test::FakeNetworkStorage>()};
    auto storage = co_await AppStorage::bootstrap(std::move(platform));
    std::printf("installation_id=%s\n", storage->device().installationId().value_or("").c_str());
}

base::Future<void> writeForever(QString sensitiveFolder, QString keyFile, std::string key) {
    InstallationKeyStore keys(keyFile);
    const QByteArray keyBytes = co_await keys.getOrCreate();
    EncryptedFileBackend backend(sensitiveFolder, StorageCrypto{}, keyBytes);
    std::int64_t counter = counterOf(co_await backend.read(key));
    std::printf("ready\n");
    std::fflush(stdout);
    const std::string padding(kPadding, 'x');
    for (;;) {
        ++counter;
        co_await backend.write(key, std::to_string(counter) + ":" + padding);
        std::printf("wrote %lld\n", static_cast<long long>(counter));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumvale"));
    const QStringList args = QCoreApplication::arguments();
    base::Future<void> work;
    if (args.size() == 4 && args[1] == QLatin1String("bootstrap")) {
        work = bootstrap(args[2], args[3]);
    } else if (args.size() == 5 && args[1] == QLatin1String("write")) {
        work = writeForever(args[2], args[3], args[4].toStdString());
    } else {
        std::fprintf(stderr, "usage: storage_probe bootstrap <folder> <service> | write <folder> <key file> <key>\n");
        return 2;
    }
    int code = 0;
    work.onComplete([&code](const base::Future<void>& done) {
        try {
            done.result();
        } catch (const std::exception& error) {
            std::printf("error=%s\n", error.what());
            code = 1;
        }
        QCoreApplication::exit(code);
    });
    return QCoreApplication::exec();
}
