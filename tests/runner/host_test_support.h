#pragma once
// Shared by the host's in-process and end-to-end tests: a folder laid out as
// beside the host executable, with a test application as data/app.so, and
// the lines the test application records.
#include "tests/support/built_programs.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace test {

class HostFolder {
public:
    // data/app.so is a copy of `application`, or holds `content`, or is absent.
    explicit HostFolder(const QString& application, const QByteArray& content = {}) {
        QDir(path()).mkpath(QStringLiteral("data"));
        if (!application.isEmpty()) {
            EXPECT_TRUE(QFile::copy(application, appLibrary()));
        }
        if (!content.isEmpty()) {
            QFile file(appLibrary());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
    }

    QString path() const { return _dir.path(); }
    QString dataFolder() const { return path() + QStringLiteral("/data"); }
    QString appLibrary() const { return dataFolder() + QStringLiteral("/app.so"); }
    QString recordFile() const { return path() + QStringLiteral("/record.txt"); }

    QStringList recordedLines() const {
        QFile file(recordFile());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir _dir;
};

// What the host must refuse to start as its application.
struct BrokenApplication {
    const char* name;
    QString library;
    QByteArray content;
};
inline std::vector<BrokenApplication> brokenApplications() {
    return {
        {"missing", {}, {}},
        {"not a library", {}, "#!/bin/sh\necho not a library\n"},
        {"no entry point", test::testAppWithoutEntry(), {}},
    };
}

inline bool hasLineStartingWith(const QStringList& lines, const QString& prefix) {
    for (const auto& line : lines) {
        if (line.startsWith(prefix)) return true;
    }
    return false;
}

// The test application's record is complete: the window was shown and the three channel calls answered.
inline bool recordComplete(const QStringList& lines) {
    return hasLineStartingWith(lines, QStringLiteral("shown ")) && hasLineStartingWith(lines, QStringLiteral("storage")) &&
           hasLineStartingWith(lines, QStringLiteral("lan")) && hasLineStartingWith(lines, QStringLiteral("case "));
}

}  // namespace test
