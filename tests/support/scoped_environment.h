/*
 * Each change first saves what the variable held, and the destructor undoes the changes from the
 * last to the first.
 */
#pragma once
// Sets (or unsets) environment variables for one test and restores them afterwards.
#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() {
        // Backwards, because a variable may be set twice: unset, then "a", then "b" saves nothing
        // and "a", and only the reverse order ends at unset.
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
            if (it->second) qputenv(it->first.c_str(), *it->second);
            else qunsetenv(it->first.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // None unsets the variable.
    void set(const std::string& name, std::optional<QByteArray> value) {
        std::optional<QByteArray> previous;
        // Asked separately because qgetenv returns an empty array for an unset variable too.
        if (qEnvironmentVariableIsSet(name.c_str())) previous = qgetenv(name.c_str());
        _saved.emplace_back(name, std::move(previous));
        if (value) qputenv(name.c_str(), *value);
        else qunsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<QByteArray>>> _saved;
};

}  // namespace test
