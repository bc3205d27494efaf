/*
 * Turns each delivered mail into one line of text, for standard output first and then the file.
 */
#include "standins/control_plane/mailbox_file.h"

#include <cstdio>

namespace {

std::string line(const MailMessage& message) {
    return "mail to " + message.address + " (" + message.kind + "): " + message.code;
}

}  // namespace

bool MailboxFile::open(const QString& path) {
    _file.setFileName(path);
    // Append keeps the lines of earlier runs.
    return _file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void MailboxFile::watch(StandinMailbox& mailbox) {
    mailbox.setListener([this](const MailMessage& message) {
        const std::string text = line(message) + "\n";
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        // Checked at each mail, so open() may come before or after watch(), or not at all.
        if (!_file.isOpen()) return;
        _file.write(text.data(), static_cast<qint64>(text.size()));
        _file.flush();
    });
}
