/*
 * Keeps one JSON object in memory and mirrors it to a file. Readers go through _loaded, which
 * reads the file on first use; each change builds a whole new object and hands it to _save, which
 * writes the file and then adopts the object. At a start, setAsideIfDamaged has to come before any
 * other access, because _loaded throws on a file that holds no JSON object.
 */
#include "app/storage/backends/preferences_file.h"

#include "app/storage/backends/durable_file.h"
#include "app/storage/backends/native_path.h"
#include "app/storage/backends/storage_errors.h"
#include "app/utils/owner_only_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumvale {

PreferencesFile::PreferencesFile(QString path) : _path(std::move(path)) {}

QString PreferencesFile::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("preferences.json"));
}

std::optional<base::Json> PreferencesFile::_read() const {
    QFile file(_path);
    // A missing file counts as an empty object, so a first start is not mistaken for damage; none
    // is kept for content that is not an object.
    if (!file.exists()) return base::Json::object();
    if (!file.open(QIODevice::ReadOnly)) {
        throw StorageFileError("Reading the preferences", _path.toStdString(), file.errorString().toStdString());
    }
    const QByteArray content = file.readAll();
    auto object = base::json::parse(std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
    if (!object || !object->is_object()) return std::nullopt;
    return object;
}

const base::Json& PreferencesFile::_loaded() const {
    if (_object) return *_object;
    auto object = _read();
    if (!object) {
        throw StoredValueFormatError("The preferences file " + _path.toStdString() + " does not hold a JSON object");
    }
    // Reached only after a good read. A throw above leaves _object unset, so the next call tries
    // the file again.
    return _object.emplace(std::move(*object));
}

std::optional<QString> PreferencesFile::setAsideIfDamaged() {
    // An object already in memory means the file was readable or has been dealt with, so the disk
    // is not touched.
    if (_object) return std::nullopt;
    if (auto object = _read()) {
        _object = std::move(*object);
        return std::nullopt;
    }
    // A rename never replaces a file, so nothing set aside earlier is lost.
    const QString stem = _path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = stem;
    // The time stamp has whole seconds, so two names can collide: when the stem is taken, stem-2
    // is tried, then stem-3.
    for (int n = 2; QFile::exists(aside); ++n) aside = stem + QLatin1Char('-') + QString::number(n);
    QFile file(_path);
    if (!file.rename(aside)) {
        throw StorageFileError("Setting the damaged preferences aside", _path.toStdString(),
                               file.errorString().toStdString());
    }
    _object = base::Json::object();
    return aside;
}

void PreferencesFile::_save(base::Json object) {
    const QString folder = QFileInfo(_path).absolutePath();
    if (const auto failure = owner_only::makeFolder(nativePath(folder))) {
        throw StorageFileError("Creating the preferences folder", folder.toStdString(), *failure);
    }
    // The folder must exist by now, and the text is dumped before the object is moved from below.
    durable_file::writeReplacing(nativePath(_path), object.dump(), /*ownerOnly=*/true);
    _object = std::move(object);
}

void PreferencesFile::removeStaleTemporaries() const {
    durable_file::removeStaleTemporaries(nativePath(QFileInfo(_path).absolutePath()));
}

std::optional<base::Json> PreferencesFile::value(const std::string& key) const {
    const base::Json& object = _loaded();
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return *it;
}

std::vector<std::string> PreferencesFile::keys() const {
    const base::Json& object = _loaded();
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items()) names.push_back(key);
    return names;
}

void PreferencesFile::setValue(const std::string& key, base::Json value) {
    // A copy, not a reference: if _save throws, the kept object has not been altered.
    base::Json object = _loaded();
    object[key] = std::move(value);
    _save(std::move(object));
}

bool PreferencesFile::remove(const std::string& key) {
    base::Json object = _loaded();
    // Nothing was erased, so the file is not rewritten.
    if (object.erase(key) == 0) return false;
    _save(std::move(object));
    return true;
}

// Does not go through _loaded, so it also works when the file holds no JSON object. The file
// stays, holding an empty object.
void PreferencesFile::clear() { _save(base::Json::object()); }

}  // namespace lumvale
