#include "app/utils/email_address_rule.h"

#include <QRegularExpression>

namespace lumvale {

bool isValidAccountEmail(const QString& text) {
    static const QRegularExpression rule(
        QStringLiteral(R"(\A(?:[^<>()\[\]\\.,;:\s@"]+(?:\.[^<>()\[\]\\.,;:\s@"]+)*|".+")@)"
                       R"((?:\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\]|(?:[a-zA-Z0-9-]+\.)+[a-zA-Z]{2,})\z)"));
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && rule.match(trimmed).hasMatch();
}

}  // namespace lumvale
