#pragma once
// The stand-in's mailbox in sight of a person: each mail the control plane sends is
// printed on standard output and, once a file is open, appended to it as one line,
//   mail to ADDRESS (KIND): CODE
// flushed at once, so that a reader of either sees it as it is sent.
//
// Thread rule: the thread that delivers the mail. A file that cannot be written loses
// its lines (the printed one stays); nothing is retried.
#include "standins/control_plane/two_step_verification.h"

#include <QFile>
#include <QString>

class MailboxFile {
public:
    // Opens `path` for appending; false when it cannot be opened.
    bool open(const QString& path);
    // Hands `mailbox` a listener that prints and appends each mail; this must outlive it.
    void watch(StandinMailbox& mailbox);

private:
    QFile _file;
};
