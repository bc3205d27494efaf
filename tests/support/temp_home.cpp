/*
 * Points HOME and two XDG variables at a temporary folder for an object's lifetime. The
 * environment belongs to the whole process, so two such objects may nest but not overlap.
 */
#include "tests/support/temp_home.h"

#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

namespace test {
namespace {
// Tells an unset variable from an empty one, so that restore can bring back either state.
std::optional<QByteArray> read(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name);
}
void restore(const char* name, const std::optional<QByteArray>& value) {
    if (value) qputenv(name, *value);
    else qunsetenv(name);
}
}  // namespace

TempHome::TempHome()
    : _previousHome(read("HOME")),
      _previousDataHome(read("XDG_DATA_HOME")),
      _previousConfigHome(read("XDG_CONFIG_HOME")) {
    QDir(_dir.path()).mkpath(QStringLiteral(".local/share"));
    QDir(_dir.path()).mkpath(QStringLiteral(".config"));
    qputenv("HOME", _dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (_dir.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (_dir.path() + QStringLiteral("/.config")).toUtf8());
}

// The body runs before _dir is destroyed, so the variables leave the folder before it is removed.
TempHome::~TempHome() {
    restore("HOME", _previousHome);
    restore("XDG_DATA_HOME", _previousDataHome);
    restore("XDG_CONFIG_HOME", _previousConfigHome);
}

}  // namespace test
