#pragma once
// The platform's preferences store: one JSON object in a file, values keeping
// their JSON types (texts, integers, bools, lists). Every change rewrites the
// file atomically, and every read comes from the file, so what a reader sees is
// what is on the disk.
#include "base/json.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class PreferencesFile {
public:
    explicit PreferencesFile(QString path);
    virtual ~PreferencesFile() = default;

    // The preferences file of this user and application.
    static QString defaultPath();

    const QString& path() const { return _path; }

    // Throws StorageFileError when the file cannot be read or written, and
    // StoredValueFormatError when it does not hold a JSON object.
    virtual std::optional<base::Json> value(const std::string& key) const;
    virtual std::vector<std::string> keys() const;
    virtual void setValue(const std::string& key, base::Json value);
    // True when the key was there and is gone.
    virtual bool remove(const std::string& key);
    virtual void clear();

private:
    base::Json _load() const;
    void _save(const base::Json& object) const;

    QString _path;
};

}  // namespace lumvale
