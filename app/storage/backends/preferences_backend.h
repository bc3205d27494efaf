#pragma once
// Settings and non-secret state in the clear, in the preferences store. Values
// are texts; every write and removal is read back from the file.
#include "app/storage/backends/preferences_file.h"
#include "app/storage/backends/string_storage_backend.h"

#include <memory>

namespace lumvale {

class PreferencesBackend : public StringStorageBackend {
public:
    explicit PreferencesBackend(std::shared_ptr<PreferencesFile> file);

    // A backend over this user's preferences file.
    static std::shared_ptr<PreferencesBackend> open();

    // The stored text, or none. A value of another JSON type is a
    // StoredValueFormatError.
    base::Future<std::optional<std::string>> read(std::string key) override;
    // None or an empty text removes the key. Throws StorageStateError
    // "Preference write verification failed for <key>" (or "remove") when the
    // file does not read back as intended.
    base::Future<void> write(std::string key, std::optional<std::string> value) override;
    base::Future<void> clear();

    // The store itself, for the raw reader of an earlier installation's data.
    const std::shared_ptr<PreferencesFile>& file() const { return _file; }

private:
    base::Future<void> _remove(std::string key);
    std::optional<std::string> _text(const std::string& key) const;

    std::shared_ptr<PreferencesFile> _file;
};

}  // namespace lumvale
