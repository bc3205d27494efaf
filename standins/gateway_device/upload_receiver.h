#pragma once
// The gateway device's "/upload" speed-test service for one connection, handed
// over by the device's HTTP stand-in once it has read a POST "/upload" head.
// It counts the body bytes and, as its script says, answers before the body
// is complete (after its own window or once enough bytes are in), stays
// silent, or reads no more than a small buffer holds (a slow reader). After
// answering it keeps reading until the client closes: closing with unread
// input would send a reset that can beat the reply.
//
// Thread rule: the thread of its socket, which is its parent.
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QTcpSocket;

namespace lumvale::standins {

struct UploadScript {
    enum class Mode {
        answer,      // answers after its window or its byte count, whichever comes first
        silent,      // reads everything, never answers
        slowReader,  // a small receive buffer that it never empties, never answers
    };
    Mode mode = Mode::answer;
    int status = 200;
    // Without one the reply ends with the end of the device's sending side.
    bool contentLength = true;
    // The reply's body; none: "received=<n> elapsed=<s>s speed=<x>Mbps", measured.
    std::optional<QByteArray> body;
    std::int64_t answerAfterBytes = 8 * 1024 * 1024;
    std::chrono::milliseconds window{10000};
};

class UploadReceiver : public QObject {
    Q_OBJECT
public:
    // Takes over `socket` (its parent); `bodyStart` holds the body bytes read with the head.
    // `counted` is told the body bytes counted so far after every read.
    UploadReceiver(QTcpSocket& socket, UploadScript script, const QByteArray& bodyStart,
                   std::function<void(std::int64_t)> counted);

private:
    void _count(std::int64_t bytes);
    void _read();
    void _answer();

    QTcpSocket& _socket;
    UploadScript _script;
    std::function<void(std::int64_t)> _counted;
    std::int64_t _received = 0;
    bool _answered = false;
    QElapsedTimer _sinceFirstByte;
    QTimer _window;
};

}  // namespace lumvale::standins
