#pragma once
// The application's one log: static entry points named after the record type.
// Nothing else in the application writes log files.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Stored order matters: the index is what a queued record carries.
enum class LoganLogType { code = 0, crash = 1, error = 2, network = 3, websocket = 4, behavior = 5, awg = 6 };

// A record on its way to the writer.
struct LoganRecord {
    std::string message;
    LoganLogType type = LoganLogType::code;
    std::optional<std::string> tag;
    bool critical = false;
    bool preserveRaw = false;
    std::string time;  // "yyyy-MM-dd HH:mm:ss", local time at the call
};

class Logan {
public:
    using Sink = std::function<void(const LoganRecord&)>;

    static void code(std::string_view message, bool isWrite = false,
                     std::optional<std::string> tag = std::nullopt);
    static void error(std::string_view message, std::optional<std::string> tag, bool isWrite = false);
    static void awg(std::string_view message, std::optional<std::string> module);
    static void network(std::string_view message, std::optional<std::string> tag);
    static void crash(std::string_view message);
    static void behavior(std::string_view message, std::optional<std::string> tag = std::nullopt);

    // Where records that reach the file path go. The writer installs itself
    // here; tests install a capturing sink and restore the previous one.
    static Sink setSink(Sink sink);

private:
    static void _log(std::string_view message, LoganLogType type, bool isWrite,
                     std::optional<std::string> tag);
};
