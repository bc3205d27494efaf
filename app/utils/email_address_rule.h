#pragma once
// The account screens' address rule, stricter than the sign-up check of ChatInputUtil:
// a local part of dot-joined runs (no brackets, parentheses, backslash, comma,
// semicolon, colon, "@", quote or white space) or any quoted text, "@", and a domain of
// dot-joined ASCII labels ending in a label of two letters or more, or a bracketed
// IPv4 literal. The text is trimmed first; an empty one fails.
#include <QString>

namespace lumvale {

bool isValidAccountEmail(const QString& text);

}  // namespace lumvale
