#include "app/utils/logan/logan_format.h"

#include "app/utils/logan/logan_platform.h"

#include <QRegularExpression>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>

namespace lumvale {

namespace {

constexpr std::array<const char*, 7> kTypeNames = {"CODE", "CRASH", "ERROR", "NETWORK", "WEBSOCKET", "BEHAVIOR", "AWG"};

bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
           u == 0x3000 || u == 0xFEFF;
}

struct BrokenDownTime {
    std::tm fields{};
    long long micros = 0;
};

BrokenDownTime brokenDownTime(base::Clock::WallTime time, bool utc) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(time.time_since_epoch());
    auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
    if (seconds > sinceEpoch) seconds -= std::chrono::seconds(1);  // floor for times before 1970
    BrokenDownTime broken;
    broken.micros = (sinceEpoch - seconds).count();
    broken.fields = loganCalendarTime(static_cast<std::time_t>(seconds.count()), utc);
    return broken;
}

}  // namespace

const char* loganTypeName(LoganLogType type) { return kTypeNames[static_cast<std::size_t>(type)]; }

std::optional<LoganLogType> loganTypeFromIndex(long long index) {
    if (index < 0 || index >= static_cast<long long>(kTypeNames.size())) return std::nullopt;
    return static_cast<LoganLogType>(index);
}

QString loganAwgModuleTag(const QString& tag) {
    if (tag.isEmpty() || tag.toUpper() == QLatin1String("AWG")) return QStringLiteral("awg");
    return tag;
}

QString loganStripAwgModulePrefix(const QString& message) {
    // \s as the original pattern means it: Unicode blanks and the byte-order mark too.
    static thread_local const QRegularExpression prefix(QStringLiteral("^\\[[^\\]]+\\][\\s\\x{FEFF}]*"),
                                                        QRegularExpression::UseUnicodePropertiesOption);
    const auto match = prefix.match(message);
    if (!match.hasMatch()) return message;
    return message.mid(match.capturedEnd());
}

QString loganTrimRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && isBlank(text.at(end - 1))) --end;
    return text.left(end);
}

namespace {

// "yyyy-MM-dd", `separator`, "HH:mm:ss", then a fraction of `fractionDigits` (0 to 6).
std::string formatTimestamp(base::Clock::WallTime time, bool utc, char separator, int fractionDigits) {
    const BrokenDownTime t = brokenDownTime(time, utc);
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d%c%02d:%02d:%02d", t.fields.tm_year + 1900,
                               t.fields.tm_mon + 1, t.fields.tm_mday, separator, t.fields.tm_hour, t.fields.tm_min,
                               t.fields.tm_sec);
    if (fractionDigits > 0) {
        long long fraction = t.micros;
        for (int digits = 6; digits > fractionDigits; --digits) fraction /= 10;
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ".%0*lld",
                                fractionDigits, fraction);
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string loganTimestamp(base::Clock::WallTime time) {
    // Records come many to a second, and the calendar conversion and formatting cost about
    // a tenth of logging one: each thread keeps the text of the last second it formatted.
    // (The C library reads the local zone once, so a second always gives the same text.)
    thread_local std::pair<long long, std::string> last{std::numeric_limits<long long>::min(), {}};
    const long long second = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    if (second != last.first) last = {second, formatTimestamp(time, false, ' ', 0)};
    return last.second;
}

std::string loganIsoTimestamp(base::Clock::WallTime time) { return formatTimestamp(time, false, 'T', 6); }

std::string loganUtcIsoTimestamp(base::Clock::WallTime time) { return formatTimestamp(time, true, 'T', 3) + "Z"; }

}  // namespace lumvale
