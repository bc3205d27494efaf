#pragma once
// Small text pieces shared by the console echo, the writer's line encoding and
// the file store: record type names, the awg module tag, time stamps.
#include "app/utils/logan/logan.h"
#include "base/async/clock.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// "CODE", "CRASH", ... as a line writes the type.
const char* loganTypeName(LoganLogType type);
std::optional<LoganLogType> loganTypeFromIndex(long long index);

// The tag of an awg line: "awg" for none, empty or any spelling of "AWG".
QString loganAwgModuleTag(const QString& tag);
// Removes one leading bracketed prefix ("[module] ") of an awg message.
QString loganStripAwgModulePrefix(const QString& message);
// Removes trailing white space (Unicode blanks and line breaks included).
QString loganTrimRight(const QString& text);

// "yyyy-MM-dd HH:mm:ss" in local time.
std::string loganTimestamp(base::Clock::WallTime time);
// Local time in ISO 8601 extended form with microseconds.
std::string loganIsoTimestamp(base::Clock::WallTime time);
// UTC in ISO 8601 extended form with milliseconds and a "Z".
std::string loganUtcIsoTimestamp(base::Clock::WallTime time);

}  // namespace lumvale
