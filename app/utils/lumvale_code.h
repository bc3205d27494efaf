#pragma once
// The forms of the eight-character codes users type, paste or scan.
#include <QString>

namespace lumvale {

// Upper case, then only A-Z and 0-9 kept. The length is the caller's to check.
QString normalizeLumvaleAccessCode(const QString& text);

// Upper case; empty when any digit 0-9 remains, else only A-Z kept.
QString normalizeLumvaleCode(const QString& text);

// The normalised code as "ABCD-EFGH" when it has exactly eight letters, else unchanged.
QString formatLumvaleCode(const QString& text);

}  // namespace lumvale
