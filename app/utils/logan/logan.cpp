#include "app/utils/logan/logan.h"

#include <QDateTime>

namespace {
Logan::Sink& sinkSlot() {
    static Logan::Sink sink;
    return sink;
}
}  // namespace

Logan::Sink Logan::setSink(Sink sink) {
    Sink previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return previous;
}

void Logan::_log(std::string_view message, LoganLogType type, bool isWrite, std::optional<std::string> tag) {
    if (!isWrite) return;
    auto& sink = sinkSlot();
    if (!sink) return;
    LoganRecord record;
    record.message = std::string(message);
    record.type = type;
    record.tag = std::move(tag);
    record.time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    sink(record);
}

void Logan::code(std::string_view message, bool isWrite, std::optional<std::string> tag) {
    _log(message, LoganLogType::code, isWrite, std::move(tag));
}
void Logan::error(std::string_view message, std::optional<std::string> tag, bool isWrite) {
    _log(message, LoganLogType::error, isWrite, std::move(tag));
}
void Logan::awg(std::string_view message, std::optional<std::string> module) {
    _log(message, LoganLogType::awg, true, std::move(module));
}
void Logan::network(std::string_view message, std::optional<std::string> tag) {
    _log(message, LoganLogType::network, true, std::move(tag));
}
void Logan::crash(std::string_view message) { _log(message, LoganLogType::crash, true, std::string("Crash")); }
void Logan::behavior(std::string_view, std::optional<std::string>) {
    // Behaviour records are never written.
}
