#pragma once
// Fails a test in whose course Qt printed a warning of the keyboard's hand-overs.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <mutex>

namespace test {

// While it lives, it sees every message Qt prints (and passes each on as before) and
// keeps the warnings that a hand-over of the keyboard causes: Qt refusing to take the Tab
// flag from the item with the keyboard, and a binding loop (a hand-over that runs inside
// the write of what started it). At its end the test fails with each one it kept. A
// fixture's first member, so that it sees the whole test, its tear-down included.
// Thread rule: made and ended on the test's thread; messages may come from any thread.
// Not promised: two of them alive at once (the later one alone sees the messages).
class KeyboardWarnings {
public:
    KeyboardWarnings() {
        const std::lock_guard lock(mutex());
        current() = this;
        _previous = qInstallMessageHandler(&KeyboardWarnings::handle);
    }
    ~KeyboardWarnings() {
        {
            const std::lock_guard lock(mutex());
            qInstallMessageHandler(_previous);
            current() = nullptr;
        }
        for (const QString& seen : _seen) ADD_FAILURE() << "Qt printed: " << seen.toStdString();
    }
    KeyboardWarnings(const KeyboardWarnings&) = delete;
    KeyboardWarnings& operator=(const KeyboardWarnings&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QtMessageHandler previous = nullptr;
        {
            const std::lock_guard lock(mutex());
            KeyboardWarnings* self = current();
            if (!self) return;
            previous = self->_previous;
            if (type == QtWarningMsg && (message.contains(QLatin1String("Cannot set activeFocusOnTab")) ||
                                         message.contains(QLatin1String("Binding loop detected")))) {
                self->_seen.append(message);
            }
        }
        if (previous) previous(type, context, message);
    }
    static std::mutex& mutex() {
        static std::mutex lock;
        return lock;
    }
    static KeyboardWarnings*& current() {
        static KeyboardWarnings* instance = nullptr;
        return instance;
    }

    QtMessageHandler _previous = nullptr;
    QStringList _seen;
};

}  // namespace test
