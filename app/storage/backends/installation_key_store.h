#pragma once
// The installation key: exactly 32 random bytes, raw, in "install.key". A file
// of any other length counts as absent.
#include "base/async/future.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumvale {

class InstallationKeyStore {
public:
    static constexpr int kKeyLength = 32;

    explicit InstallationKeyStore(QString keyFile);

    const QString& keyFile() const { return _keyFile; }

    base::Future<bool> exists() const;
    // The key, or none when the file is missing or not exactly 32 bytes.
    base::Future<std::optional<QByteArray>> read() const;
    // The key, replacing a missing or malformed file by 32 new random bytes,
    // written readable by the owner only.
    base::Future<QByteArray> getOrCreate();
    base::Future<void> remove();

private:
    std::optional<QByteArray> _readNow() const;

    QString _keyFile;
};

}  // namespace lumvale
