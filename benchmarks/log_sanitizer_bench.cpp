// Masking throughput on a mixed corpus of log records (benchmarks/data/log_sanitizer_corpus.txt):
// plain code and error lines with addresses and e-mail addresses, HTTP events, HTTP text blocks
// of the older layout with JSON bodies, tunnel records with UAPI text and P2P protocol records.
#include "app/utils/logan/logan_file_sanitizer.h"

#include <benchmark/benchmark.h>

#include <QRegularExpression>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace lumvale;

namespace {

struct Record {
    std::string message;
    std::optional<LoganLogType> type;
};

std::string corpusText() {
    std::ifstream in(std::string(LUMVALE_BENCH_DATA) + "/log_sanitizer_corpus.txt", std::ios::binary);
    if (!in) throw std::runtime_error("log sanitizer corpus not found");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<LoganLogType> typeNamed(const QString& name) {
    if (name == u"NETWORK") return LoganLogType::network;
    if (name == u"AWG") return LoganLogType::awg;
    if (name == u"ERROR") return LoganLogType::error;
    if (name == u"CODE") return LoganLogType::code;
    return std::nullopt;
}

// The records as the writer hands them over: the message without stamp, type and tag.
std::vector<Record> corpusRecords() {
    static const QRegularExpression start(QStringLiteral(R"(^\[[^\]]+\] \[([A-Z]+)\] \[[^\]]*\] )"),
                                          QRegularExpression::MultilineOption);
    const QString text = QString::fromStdString(corpusText());
    std::vector<Record> records;
    QRegularExpressionMatchIterator it = start.globalMatch(text);
    std::vector<QRegularExpressionMatch> heads;
    while (it.hasNext()) heads.push_back(it.next());
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const qsizetype end = i + 1 < heads.size() ? heads[i + 1].capturedStart() - 1 : text.size() - 1;
        const QString message = text.mid(heads[i].capturedEnd(), end - heads[i].capturedEnd());
        records.push_back({message.toStdString(), typeNamed(heads[i].captured(1))});
    }
    return records;
}

void BM_SanitizeForLog(benchmark::State& state) {
    const std::vector<Record> records = corpusRecords();
    std::int64_t bytes = 0;
    for (const Record& record : records) bytes += static_cast<std::int64_t>(record.message.size());
    for (auto _ : state) {
        for (const Record& record : records) {
            benchmark::DoNotOptimize(LoganFileSanitizer::sanitizeForLog(record.message, record.type));
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SanitizeForLog)->Unit(benchmark::kMillisecond);

void BM_SanitizeStoredLog(benchmark::State& state) {
    const std::string text = corpusText();
    for (auto _ : state) benchmark::DoNotOptimize(LoganFileSanitizer::sanitizeStoredLog(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SanitizeStoredLog)->Unit(benchmark::kMillisecond);

}  // namespace
