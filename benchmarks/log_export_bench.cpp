// Exports a large log the way the About page does: a snapshot through the log
// file store, then a copy into the chosen folder. Once for a current log (a
// header, copied block by block) and once for a headerless log of an earlier
// version (converted and masked record by record). Reports bytes per second of
// the log and the process's peak resident memory, which must stay far below
// the log's size: neither step holds the file whole.
#include "app/utils/log_export/log_export_file.h"
#include "app/utils/logan/logan_file_store.h"
#include "benchmarks/bench_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

using namespace lumvale;

namespace {

constexpr std::int64_t kCapacity = 10485760;
constexpr std::int64_t kLogBytes = 10000000;

std::string record(int i) {
    std::string line = "[2026-03-02 10:00:00] [CODE] [Device] refreshed count=" + std::to_string(i) +
                       " token=abcdef0123456789abcdef session=" + std::string(120, 's') + "\n";
    if (i % 50 == 0) line += "[2026-03-02 10:00:00] [NETWORK] *** Request ***\nuri: https://api.example.test/x\n";
    return line;
}

void writeLog(const QString& path, bool current) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::int64_t written = 0;
    if (current) {
        LoganFileStore store(path, kCapacity, [] {});
        file.write(QByteArray::fromStdString(store.header()));
        written = LoganFileStore::kHeaderBytes;
    }
    for (int i = 0; written < kLogBytes; ++i) {
        const std::string line = record(i);
        file.write(line.data(), static_cast<qint64>(line.size()));
        written += static_cast<std::int64_t>(line.size());
    }
}

double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void exportLog(benchmark::State& state, bool current) {
    bench::application();
    QTemporaryDir logs;
    QTemporaryDir target;
    const QString path = logs.filePath(QStringLiteral("logs/Lumvale_win_log.txt"));
    LoganFileSystem::local().makeDirectories(logs.filePath(QStringLiteral("logs")));
    writeLog(path, current);
    LogExportFile files;
    for (auto _ : state) {
        LoganFileStore store(path, kCapacity, [] {});
        const auto copy = store.snapshot();
        const auto saved = bench::wait(files.copyToDirectory(copy->toStdString(), target.path().toStdString()));
        benchmark::DoNotOptimize(saved);
    }
    state.SetBytesProcessed(state.iterations() * kLogBytes);
    state.counters["peakRssMiB"] = peakRssMiB();
}

void BM_ExportCurrentLog(benchmark::State& state) { exportLog(state, true); }
void BM_ExportLegacyLog(benchmark::State& state) { exportLog(state, false); }

BENCHMARK(BM_ExportCurrentLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportLegacyLog)->Unit(benchmark::kMillisecond);

}  // namespace
