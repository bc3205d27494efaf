#pragma once
// Runs suites of this test program in a process of their own (a fresh process, or one
// inside a network namespace) and checks that they passed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

namespace test {

// Runs this program with `--gtest_filter=<suite>.*` under `environment`, after the
// command words of `prefix` (none: the program itself; e.g. "ip netns exec <name>"), and
// expects a normal exit with 0 and the suite's passed line. Gives up after 240 s.
inline void expectInnerSuitePasses(QProcessEnvironment environment, const QString& suite, QStringList prefix = {}) {
    // The inner test runs whole, whichever shard of a sharded run this one is.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    QStringList command = prefix;
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=%1.*").arg(suite);
    QProcess inner;
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(command.takeFirst(), command);
    if (!inner.waitForFinished(240000)) {
        inner.kill();
        inner.waitForFinished();
    }
    const std::string output = inner.readAll().toStdString();
    EXPECT_EQ(inner.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(inner.exitCode(), 0) << output;
    EXPECT_NE(output.find("[       OK ] " + suite.toStdString() + "."), std::string::npos) << output;
}

}  // namespace test
