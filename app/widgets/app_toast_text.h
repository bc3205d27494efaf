#pragma once
// The text a toast shows for a message.
#include <QString>

namespace lumvale {

// Trimmed at both ends; unless it ends in "..." or "…", every full stop ("." or "。") at
// its end goes, with the blanks between them. Empty when nothing is left.
QString normalizeToastMessage(const QString& message);

}  // namespace lumvale
