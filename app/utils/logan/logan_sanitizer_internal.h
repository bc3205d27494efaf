#pragma once
// The masking steps shared by the sanitizer's sources, on UTF-16 text. Not for callers
// outside app/utils/logan: use LoganFileSanitizer.
#include "base/json.h"

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumvale {

namespace logan_sanitizer {

// The sixteen free-text steps.
QString sanitizeFreeText(const QString& text);
// Free-text masking after structured masking when the trimmed text is a JSON object or
// array.
QString sanitizeText(const QString& text);
// The compact masked JSON of `text` when, trimmed, it is a JSON object or array.
std::optional<QString> trySanitizeStructuredString(const QString& text);
// Structured masking under an already normalised key.
base::Json sanitizeStructured(const base::Json& value, const QString& normalizedKey);
// Masked text form of a value: "" for none, a text as it is, anything else compact JSON.
std::string stringifySanitized(const base::Json& value);

// Whether a reply map reports success: its first member whose key normalises to "code"
// holds 0 or "0".
bool hasSuccessCode(const base::Json& map);
bool isUserTokenReplyPath(const QString& path);

// For each member of a key set in order, every match of the pattern that `build` makes
// from the member's flexible key fragment is replaced by `replacement(match, member)`.
// The patterns are compiled once per thread at the set's first use with that builder.
using PatternBuilder = QString (*)(const QString& fragment);
using MemberReplacement = std::function<QString(const QRegularExpressionMatch& match, const QString& member)>;
// Where the patterns let a member begin: only after a character other than a letter, digit,
// "_" or "-" (they start with that look-behind, or with a quote), or anywhere.
enum class MemberStart { afterSeparator, anywhere };
QString replaceMembers(QString text, std::span<const QString> set, PatternBuilder build, unsigned flags,
                       MemberStart start, const MemberReplacement& replacement);

}  // namespace logan_sanitizer

}  // namespace lumvale
