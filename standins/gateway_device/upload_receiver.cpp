/*
 * Counts the body bytes of one upload and sends at most one reply, possibly while the client is
 * still sending. The constructor and readyRead both feed the count; in answer mode the first byte
 * starts the window, and whichever comes first, the window's end or the byte threshold, triggers
 * the answer. Later bytes are still read and dropped but no longer reported through the callback.
 */
#include "standins/gateway_device/upload_receiver.h"

#include "standins/raw_http/raw_http.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace lumvale::standins {

namespace {

constexpr qint64 kSlowReaderBuffer = 16 * 1024;
constexpr int kSlowReaderKernelBuffer = 4096;

}  // namespace

UploadReceiver::UploadReceiver(QTcpSocket& socket, UploadScript script, const QByteArray& bodyStart,
                               std::function<void(std::int64_t)> counted)
    : QObject(&socket), _socket(socket), _script(std::move(script)), _counted(std::move(counted)) {
    _window.setSingleShot(true);
    connect(&_window, &QTimer::timeout, this, &UploadReceiver::_answer);
    if (_script.mode == UploadScript::Mode::slowReader) {
        // Both buffers must be small: Qt stops reading at 16 KiB, and then the kernel's own buffer
        // fills and the sender is held back.
        _socket.setReadBufferSize(kSlowReaderBuffer);
        ::setsockopt(static_cast<int>(_socket.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &kSlowReaderKernelBuffer,
                     sizeof kSlowReaderKernelBuffer);
    }
    connect(&_socket, &QTcpSocket::readyRead, this, &UploadReceiver::_read);
    // Bytes read along with the head, and those already waiting in the socket, raise no new
    // readyRead, so both are counted here; the callback can thus run before the constructor
    // returns.
    _count(bodyStart.size());
    _read();
}

void UploadReceiver::_read() {
    // A slow reader leaves what arrives in its small buffer, so the sender's queue fills.
    if (_script.mode == UploadScript::Mode::slowReader) return;
    _count(_socket.skip(_socket.bytesAvailable()));
}

void UploadReceiver::_count(std::int64_t bytes) {
    if (bytes <= 0) return;
    if (_received == 0) {
        _sinceFirstByte.start();
        if (_script.mode == UploadScript::Mode::answer) _window.start(_script.window);
    }
    _received += bytes;
    if (!_answered) _counted(_received);
    if (_script.mode == UploadScript::Mode::answer && _received >= _script.answerAfterBytes) _answer();
}

void UploadReceiver::_answer() {
    if (_answered) return;
    _answered = true;
    _window.stop();
    QByteArray body = _script.body.value_or([this] {
        const double seconds = static_cast<double>(_sinceFirstByte.nsecsElapsed()) / 1e9;
        // Example: 8388608 bytes in 2 seconds are 67108864 bits, shown as 33.55Mbps.
        const double mbps = seconds > 0 ? static_cast<double>(_received) * 8 / seconds / 1e6 : 0;
        return "received=" + QByteArray::number(static_cast<qlonglong>(_received)) +
               " elapsed=" + QByteArray::number(seconds, 'f', 3) + "s speed=" + QByteArray::number(mbps, 'f', 2) +
               "Mbps";
    }());
    std::vector<std::pair<QByteArray, QByteArray>> fields{{"Content-Type", "text/plain"}};
    if (_script.contentLength) fields.emplace_back("Content-Length", QByteArray::number(body.size()));
    _socket.write(replyHead(_script.status, fields) + body);
    if (_script.contentLength) return;
    // Without a length the end of the device's sending side ends the reply; it keeps reading.
    connect(&_socket, &QTcpSocket::bytesWritten, this, [this] {
        // Shutting down earlier would cut off reply bytes still queued in Qt.
        if (_socket.bytesToWrite() == 0) ::shutdown(static_cast<int>(_socket.socketDescriptor()), SHUT_WR);
    });
}

}  // namespace lumvale::standins
