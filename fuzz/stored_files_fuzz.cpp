// What the client reads back from files and the environment, from bytes anyone
// with access to the disk or the process environment may have put there: no
// crash, no hang, and only the documented errors.
//
// The first byte chooses the reader, the rest is the input:
//   0  an encrypted file's envelope, decrypted under a fixed key (file and keyring
//      content share the form); a text that decrypts must encrypt and decrypt back
//   1  the preferences file, read as a start-up reads it, then written and read back
//   2  a value an earlier version stored, read by every legacy reader, as a JSON
//      document and as the text it was kept as
//   3  proxy variables: the input's lines are http_proxy, https_proxy and no_proxy,
//      asked for a few URIs
#include "app/network/_dio/base/environment_proxy.h"
#include "app/storage/backends/preferences_file.h"
#include "app/storage/backends/storage_crypto.h"
#include "app/storage/backends/storage_errors.h"
#include "app/storage/backends/strict_utf8.h"
#include "app/storage/lifecycle/legacy_conversion.h"
#include "base/json.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace lumvale;

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void envelope(std::string_view input) {
    static const QByteArray key(StorageCrypto::kKeyLength, '\x2a');
    const StorageCrypto crypto;
    try {
        const std::string plain = crypto.decryptString(input, key);
        if (crypto.decryptString(crypto.encryptString(plain, key), key) != plain) finding("a round trip changed the text");
    } catch (const StorageDecryptionException&) {
    }
}

void preferences(std::string_view input) {
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("preferences.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) finding("cannot write the test file");
        file.write(input.data(), static_cast<qint64>(input.size()));
    }
    try {
        PreferencesFile file(path);
        for (const auto& key : file.keys()) (void)file.value(key);
        file.setValue("fuzz", "value");
        if (PreferencesFile(path).value("fuzz") != base::Json("value")) finding("a written value did not read back");
    } catch (const StoredValueFormatError&) {
    }
}

void legacy(const base::Json& raw) {
    try {
        (void)legacy_conversion::text(raw);
        (void)legacy_conversion::integer(raw);
        (void)legacy_conversion::flag(raw);
        (void)legacy_conversion::textList(raw);
        (void)legacy_conversion::networkList(raw, [](std::size_t, const std::string&) {});
        (void)legacy_conversion::user(raw);
        (void)legacy_conversion::object(raw);
    } catch (const StoredValueFormatError&) {
    }
}

void proxies(std::string_view input) {
    const QList<QByteArray> lines = QByteArray(input.data(), static_cast<qsizetype>(input.size())).split('\n');
    const char* const names[] = {"http_proxy", "https_proxy", "no_proxy"};
    for (int i = 0; i < 3; ++i) {
        if (i < lines.size()) qputenv(names[i], lines[i]);
        else qunsetenv(names[i]);
    }
    for (const char* uri : {"http://example.com/", "https://api.example.com:8443/x", "https://10.0.0.1/", "http://[::1]/"}) {
        (void)findProxyFromEnvironment(QUrl(QString::fromLatin1(uri)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0:
            envelope(input);
            break;
        case 1:
            preferences(input);
            break;
        case 2:
            if (const auto document = base::json::parse(input)) legacy(*document);
            // A kept text comes from a parsed file, so it is UTF-8.
            if (isStrictUtf8(input)) legacy(base::Json(std::string(input)));
            break;
        default:
            proxies(input);
    }
    return 0;
}
