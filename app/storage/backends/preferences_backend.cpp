/*
 * Puts the text-only backend contract on top of PreferencesFile, which holds typed JSON values.
 * Reads and both read-backs look the key up in that file object, and writing none or an empty text
 * turns into a removal. Its methods await nothing but each other.
 */
#include "app/storage/backends/preferences_backend.h"

#include "app/storage/backends/storage_errors.h"

namespace lumvale {

PreferencesBackend::PreferencesBackend(std::shared_ptr<PreferencesFile> file) : _file(std::move(file)) {}

std::shared_ptr<PreferencesBackend> PreferencesBackend::open() {
    return std::make_shared<PreferencesBackend>(std::make_shared<PreferencesFile>(PreferencesFile::defaultPath()));
}

std::optional<std::string> PreferencesBackend::_text(const std::string& key) const {
    const auto value = _file->value(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw StoredValueFormatError("The preference " + key + " does not hold a text");
    return value->get<std::string>();
}

base::Future<std::optional<std::string>> PreferencesBackend::read(std::string key) { co_return _text(key); }

base::Future<void> PreferencesBackend::write(std::string key, std::optional<std::string> value) {
    if (!value || value->empty()) {
        co_await _remove(std::move(key));
        co_return;
    }
    _file->setValue(key, *value);
    // Going through _text also checks the type; a missing key compares unequal to the value and
    // fails too.
    if (_text(key) != value) throw StorageStateError("Preference write verification failed for " + key);
}

base::Future<void> PreferencesBackend::_remove(std::string key) {
    // An absent key is already the wanted result; without this return, remove would answer false
    // and the call would throw.
    if (!_file->value(key)) co_return;
    const bool removed = _file->remove(key);
    if (!removed || _file->value(key)) throw StorageStateError("Preference remove verification failed for " + key);
}

base::Future<void> PreferencesBackend::clear() {
    _file->clear();
    co_return;
}

}  // namespace lumvale
