#pragma once
// A throw-away HOME (and XDG folders inside it) for one test, restored and
// removed afterwards, so tests never touch the real user's files.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    std::optional<QByteArray> _previousHome;
    std::optional<QByteArray> _previousDataHome;
    std::optional<QByteArray> _previousConfigHome;
};

}  // namespace test
