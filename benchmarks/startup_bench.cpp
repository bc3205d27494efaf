// The client's start-up to its splash's first frame, and its resident memory at that
// frame, beside a bare Qt Quick window started the same way: each offscreen, in a fresh
// home, its first frame known from Qt's own render-loop timing line. The counters give
// both programs' figures and their ratios (the client aims at 1.5 or below), and the CPU
// time each used up to that frame, which a busy machine disturbs less than the wall clock.
//
// The client reads the keyring as it starts: run it inside a session bus with an
// unlocked Secret Service (scripts/bench.sh does).
#include "benchmarks/bench_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>

#include <unistd.h>

namespace {

struct FirstFrame {
    double seconds = 0;
    double residentMb = 0;
    double cpuSeconds = 0;
};

// The process's resident set, from the kernel's status file; 0 if it cannot be read.
double residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// The CPU time the process's threads have used, from the kernel's stat file; 0 if it
// cannot be read. Steadier than the wall clock on a busy machine.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may itself hold spaces, start at its ")".
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    // utime and stime: fields 14 and 15 of the line, 12 and 13 after the name.
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Starts `program` and waits for its first frame; nothing if it ends or stays silent first.
std::optional<FirstFrame> runToFirstFrame(const QString& program) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop=true"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    std::optional<FirstFrame> frame;
    QByteArray said;
    while (!frame && process.waitForReadyRead(30000)) {
        said += process.readAllStandardError();
        if (said.contains("Frame rendered")) {
            frame = FirstFrame{clock.nsecsElapsed() / 1e9, residentMb(process.processId()), cpuSeconds(process.processId())};
        }
    }
    process.kill();
    process.waitForFinished(30000);
    return frame;
}

void StartupToFirstFrame(benchmark::State& state) {
    bench::application();
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        state.SkipWithError("the client needs a session bus with a Secret Service");
        return;
    }
    FirstFrame client, bare;
    int runs = 0;
    for (auto _ : state) {
        const auto bareRun = runToFirstFrame(QStringLiteral(LUMVALE_BARE_WINDOW_PROGRAM));
        const auto clientRun = runToFirstFrame(QStringLiteral(LUMVALE_CLIENT_PROGRAM));
        if (!bareRun || !clientRun) {
            state.SkipWithError(bareRun ? "the client drew no frame" : "the bare window drew no frame");
            return;
        }
        state.SetIterationTime(clientRun->seconds);
        client.seconds += clientRun->seconds;
        client.residentMb += clientRun->residentMb;
        client.cpuSeconds += clientRun->cpuSeconds;
        bare.cpuSeconds += bareRun->cpuSeconds;
        bare.seconds += bareRun->seconds;
        bare.residentMb += bareRun->residentMb;
        ++runs;
    }
    state.counters["client_s"] = client.seconds / runs;
    state.counters["bare_s"] = bare.seconds / runs;
    state.counters["startup_ratio"] = client.seconds / bare.seconds;
    state.counters["client_cpu_s"] = client.cpuSeconds / runs;
    state.counters["bare_cpu_s"] = bare.cpuSeconds / runs;
    state.counters["cpu_ratio"] = client.cpuSeconds / bare.cpuSeconds;
    state.counters["client_MB"] = client.residentMb / runs;
    state.counters["bare_MB"] = bare.residentMb / runs;
    state.counters["memory_ratio"] = client.residentMb / bare.residentMb;
}
BENCHMARK(StartupToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
