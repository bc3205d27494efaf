/*
 * Scans a GTK settings file line by line, remembers whether the current group is [Settings], and
 * turns the "enable" key found there into the opposite "disabled" answer.
 */
#include "app/widgets/reduced_motion.h"

#include <QList>

namespace lumvale {

std::optional<bool> gtkSettingsDisableAnimations(const QByteArray& settingsFile) {
    bool inSettings = false;
    std::optional<bool> disabled;
    for (QByteArray line : settingsFile.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';')) continue;
        if (line.startsWith('[')) {
            inSettings = line == "[Settings]";
            continue;
        }
        if (!inSettings) continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed() != "gtk-enable-animations") continue;
        // Case does not matter, and an unrecognised value keeps the earlier answer: "0" followed
        // by "maybe" still gives true.
        const QByteArray value = line.mid(equals + 1).trimmed().toLower();
        // GTK reads booleans as true/false, 1/0 and yes/no; a later line wins.
        if (value == "false" || value == "0" || value == "no") disabled = true;
        else if (value == "true" || value == "1" || value == "yes") disabled = false;
    }
    return disabled;
}

}  // namespace lumvale
