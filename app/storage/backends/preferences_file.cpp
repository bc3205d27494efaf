#include "app/storage/backends/preferences_file.h"

#include "app/storage/backends/storage_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace lumvale {

PreferencesFile::PreferencesFile(QString path) : _path(std::move(path)) {}

QString PreferencesFile::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("preferences.json"));
}

base::Json PreferencesFile::_load() const {
    QFile file(_path);
    if (!file.exists()) return base::Json::object();
    if (!file.open(QIODevice::ReadOnly)) {
        throw StorageFileError("Reading the preferences", _path.toStdString(), file.errorString().toStdString());
    }
    const QByteArray content = file.readAll();
    auto object = base::json::parse(std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
    if (!object || !object->is_object()) {
        throw StoredValueFormatError("The preferences file " + _path.toStdString() + " does not hold a JSON object");
    }
    return std::move(*object);
}

void PreferencesFile::_save(const base::Json& object) const {
    if (!QDir().mkpath(QFileInfo(_path).absolutePath())) {
        throw StorageFileError("Creating the preferences folder", _path.toStdString(), "mkpath failed");
    }
    QSaveFile file(_path);
    const std::string text = object.dump();
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                    file.commit();
    if (!ok) throw StorageFileError("Writing the preferences", _path.toStdString(), file.errorString().toStdString());
}

std::optional<base::Json> PreferencesFile::value(const std::string& key) const {
    const base::Json object = _load();
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return *it;
}

std::vector<std::string> PreferencesFile::keys() const {
    const base::Json object = _load();
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items()) names.push_back(key);
    return names;
}

void PreferencesFile::setValue(const std::string& key, base::Json value) {
    base::Json object = _load();
    object[key] = std::move(value);
    _save(object);
}

bool PreferencesFile::remove(const std::string& key) {
    base::Json object = _load();
    if (object.erase(key) == 0) return false;
    _save(object);
    return true;
}

void PreferencesFile::clear() { _save(base::Json::object()); }

}  // namespace lumvale
