// 100,000 mixed records through the log facade, written to a real file by the
// writer's worker thread. Reports records per second (logging through to the
// file on disk, every record written) and the UI thread's cost per record: the
// time spent inside the logging calls, and the UI thread's whole CPU time
// (calls, batching, replies; not the time it waits for the worker).
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_writer_worker.h"
#include "base/json.h"
#include "benchmarks/bench_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace lumvale;

namespace {

constexpr int kRecords = 100000;
constexpr int kRecordsPerTurn = 100;  // the UI loop runs between bursts, as it does in the application
// Waiting for the file now and then keeps the queue within its limits, so
// that every record is written and the figure is the sustained rate.
constexpr int kRecordsPerFlush = 1000;

void logOne(int i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
    case 0:
        Logan::code("Device list refreshed count=" + n + " source=cache", true, std::string("Device"));
        break;
    case 1:
        Logan::network(R"({"schemaVersion":1,"event":"http_diagnostic","diagnostic":"dnsConnected","seq":)" + n + "}",
                       std::string("HTTP"));
        break;
    case 2:
        Logan::awg("[p2p_runtime] P2P candidate peer=3f9a12c4 endpoint=203.0.113.17:51820 rttMs=" + n,
                   std::string("p2p_runtime"));
        break;
    case 3:
        Logan::error("Token refresh failed errorType=SocketException osErrorCode=110 address=198.51.100.4 attempt=" + n,
                     std::string("Auth"), true);
        break;
    default:
        Logan::networkRaw("*** HTTP Response ***\ninterface: /v1/network/list\nmethod: GET\nstatusCode: 200\n"
                          "durationMs: " + n + "\nbody:\n{\"code\":0,\"msg\":\"ok\"}");
        break;
    }
}

void BM_LoganFacade100k(benchmark::State& state) {
    bench::application();
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    double callSeconds = 0;
    double uiCpuSeconds = 0;
    std::int64_t lost = 0;

    for (auto _ : state) {
        const double cpuStart = bench::threadCpuSeconds();
        for (int i = 0; i < kRecords; i += kRecordsPerTurn) {
            const auto callsStart = std::chrono::steady_clock::now();
            for (int j = i; j < i + kRecordsPerTurn; ++j) logOne(j);
            callSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - callsStart).count();
            QCoreApplication::processEvents();
            if ((i + kRecordsPerTurn) % kRecordsPerFlush == 0) bench::wait(Logan::flush());
        }
        bench::wait(Logan::flush());
        uiCpuSeconds += bench::threadCpuSeconds() - cpuStart;

        state.PauseTiming();
        bench::wait(Logan::dispose());
        while (loganLiveWorkerThreads() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        QFile file(QString::fromStdString(Logan::logFilePath()));
        if (file.open(QIODevice::ReadOnly)) {
            // The header counts the records lost on the way: none should be.
            const QByteArray header = file.read(1024).mid(17);
            lost += base::Json::parse(header.toStdString(), nullptr, false).value("droppedCount", std::int64_t{-1});
        }
        file.remove();
        state.ResumeTiming();
    }

    const double records = static_cast<double>(kRecords) * static_cast<double>(state.iterations());
    state.counters["records_per_s"] = benchmark::Counter(records, benchmark::Counter::kIsRate);
    state.counters["ui_call_us_per_record"] = callSeconds * 1e6 / records;
    state.counters["ui_cpu_us_per_record"] = uiCpuSeconds * 1e6 / records;
    state.counters["lost"] = static_cast<double>(lost);
}

}  // namespace

BENCHMARK(BM_LoganFacade100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
