#pragma once
// The masking steps shared by the sanitizer's sources, on UTF-16 text. Not for callers
// outside app/utils/logan: use LoganFileSanitizer.
#include "base/json.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace logan_sanitizer {

// `text` without the white space at its ends that text_util::trimmed removes.
QStringView trimmedText(QStringView text);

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

}  // namespace logan_sanitizer
