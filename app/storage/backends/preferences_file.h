#pragma once
// The platform's preferences store: one JSON object in a file, values keeping
// their JSON types (texts, integers, bools, lists). The file is read once and
// kept; every change rewrites it durably and in one step, and the kept copy
// changes only once the file holds the change, so a failed write (a full disk)
// leaves both the file and what readers see as they were. Used from one
// thread; another program changing the file meanwhile is not noticed.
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

    // A file that does not hold a JSON object (cut short, overwritten by
    // another program) is renamed to "<name>.damaged-<UTC time>" beside it and
    // the store starts empty; answers that new path. Nothing happens to a
    // readable object or a missing file. Throws StorageFileError when the file
    // cannot be read or renamed. For a start, before the first read.
    std::optional<QString> setAsideIfDamaged();

    // Removes the temporaries of writes that a crash or a kill interrupted.
    // Only for a start, when no write of ours is under way.
    void removeStaleTemporaries() const;

private:
    // The file's object (empty for a missing file), or none when it holds something else.
    std::optional<base::Json> _read() const;
    const base::Json& _loaded() const;
    void _save(base::Json object);

    QString _path;
    // The file's object once read; none until then or after a failed read.
    mutable std::optional<base::Json> _object;
};

}  // namespace lumvale
