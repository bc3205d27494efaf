#pragma once
// Free-text rules of the log's masking that look for a fixed word or shape: cookies,
// authorization values, bearer tokens, secret calls, e-mail addresses and mobile numbers.
//
// Each rule is defined by the regular expression quoted at its function (ECMAScript
// syntax, letters folded in ASCII only, as script_regex compiles them) and gives the same
// result on every input: the same matches, left to right and not overlapping, replaced by
// the same text. A text that is not valid UTF-16 (an unpaired surrogate) matches none of
// them, as a regular expression matches nothing in it. One departure from the expressions:
// where a rule below says so, its value gives back the closing brackets and quotes at its
// end that it does not open (endBeforeUnopenedClosers), so "(Bearer abc)" keeps its ")".
// The rules are written out as scans because each is run on every record the log writes.
//
// Pure functions; no state is shared between calls or threads.
#include <QString>
#include <QStringView>

namespace lumvale {

namespace logan_sanitizer {

// Whether every surrogate of `text` is half of a pair.
bool isValidUtf16(QStringView text);

// (?<![A-Za-z0-9_-])((?:cookie|set[\s_-]*cookie)\s*[:=]\s*)[^\r\n]*  -> $1<redacted>
QString maskCookies(const QString& text);
// (authorization\s*[:=]\s*)(?:(?:Bearer|Basic|Digest|Negotiate)\s+)?[^\s,"';]+  -> $1<redacted>
// (closing marks given back)
QString maskAuthorizationValues(const QString& text);
// \bBearer\s+[^\s,"']+  -> Bearer <redacted> (closing marks given back)
QString maskBearerTokens(const QString& text);
// (\b[A-Z0-9_]*(?:privatekey|presharedkey|codeverifier|dynamiccode|verificationcode|emailcode|
// accesscode|password|apikey|secret|signature|sessionid|token)\s*\(\s*["']?)[^"')]+(["']?\s*\))
//   -> $1<redacted>$2
QString maskSecretCalls(const QString& text);
// (?<![\w.+-])([A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,})(?![\w.-])  -> the address masked
QString maskEmails(const QString& text);
// (?<!\d)(1[3-9]\d{9})(?!\d)  -> the number masked
QString maskMobileNumbers(const QString& text);

}  // namespace logan_sanitizer

}  // namespace lumvale
