/*
 * Answers DNS queries over UDP: it parses the first question, sorts the name by how many labels
 * stand before the zone, and edits a copy of the query into the reply. readDatagrams passes each
 * datagram to answer, which may call the record callback and returns the bytes to send, or none.
 * The marker mode is read per query, so a change counts from the next one. The zone has to be
 * given in lower case, since query labels are lowered before they are compared with it.
 */
#include "standins/dns_leak/dns_leak_responder_standin.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <optional>
#include <stdexcept>
#include <vector>

namespace lumvale::standins {

namespace {

constexpr quint16 kTypeA = 1;
constexpr quint16 kTypeAaaa = 28;
constexpr quint16 kClassIn = 1;
constexpr int kHeaderSize = 12;
constexpr quint32 kTtl = 0;  // every lookup must reach the name server again

quint16 read16(const QByteArray& bytes, int at) {
    // Without the casts, a byte of 0x80 or more could be negative as a char and spread its sign
    // over the high byte. The caller makes sure that at + 1 is inside the array.
    return static_cast<quint16>((static_cast<quint8>(bytes[at]) << 8) | static_cast<quint8>(bytes[at + 1]));
}

void append16(QByteArray& out, quint16 value) {
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
}

void append32(QByteArray& out, quint32 value) {
    append16(out, static_cast<quint16>(value >> 16));
    append16(out, static_cast<quint16>(value & 0xFFFF));
}

struct Question {
    std::vector<std::string> labels;  // lower case
    quint16 type = 0;
    int end = 0;  // offset just past the question
};

// The first question of a query; none for anything malformed (compression is
// not expected in a question and is refused).
std::optional<Question> readQuestion(const QByteArray& query) {
    if (query.size() < kHeaderSize || read16(query, 4) < 1) return std::nullopt;
    Question question;
    int at = kHeaderSize;
    while (true) {
        if (at >= query.size()) return std::nullopt;
        const int length = static_cast<quint8>(query[at]);
        ++at;
        if (length == 0) break;
        // A compression pointer begins at 0xC0, that is 192, so the limit of 63 turns it away as
        // well.
        if (length > 63 || at + length > query.size()) return std::nullopt;
        question.labels.push_back(query.mid(at, length).toLower().toStdString());
        at += length;
    }
    // Type and class follow the name, two bytes each; the class is stepped over unread.
    if (at + 4 > query.size()) return std::nullopt;
    question.type = read16(query, at);
    question.end = at + 4;
    return question;
}

// "a.b" gives "a" and "b". A trailing dot would add an empty last label, which no parsed query
// has, so such a zone matches nothing.
std::vector<std::string> split(const std::string& zone) {
    std::vector<std::string> labels;
    std::string::size_type start = 0;
    while (start <= zone.size()) {
        const auto dot = zone.find('.', start);
        labels.push_back(zone.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return labels;
}

// One answer record pointing back at the question's name.
void appendRecord(QByteArray& out, quint16 type, const QHostAddress& address) {
    // This is 0xC00C: the two high bits mark a pointer and the rest is offset 12, where the name
    // starts right after the header. It holds because the reply begins with the query's own bytes.
    append16(out, 0xC000 | kHeaderSize);
    append16(out, type);
    append16(out, kClassIn);
    append32(out, kTtl);
    if (type == kTypeA) {
        append16(out, 4);
        append32(out, address.toIPv4Address());
    } else {
        append16(out, 16);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        out.append(reinterpret_cast<const char*>(bytes.c), 16);
    }
}

}  // namespace

DnsLeakResponderStandin::DnsLeakResponderStandin(std::string zone,
                                                 std::function<void(const std::string&, const std::string&)> record)
    : _zone(std::move(zone)), _record(std::move(record)) {}

DnsLeakResponderStandin::~DnsLeakResponderStandin() = default;

quint16 DnsLeakResponderStandin::listen(const QHostAddress& address, quint16 port) {
    _socket = new QUdpSocket(this);
    if (!_socket->bind(address, port)) {
        throw std::runtime_error("DNS responder stand-in cannot bind " + address.toString().toStdString() + ":" +
                                 std::to_string(port) + ": " + _socket->errorString().toStdString());
    }
    connect(_socket, &QUdpSocket::readyRead, this, &DnsLeakResponderStandin::readDatagrams);
    return _socket->localPort();
}

void DnsLeakResponderStandin::readDatagrams() {
    // One readyRead may stand for several waiting datagrams, so the queue is emptied each time.
    while (_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket->receiveDatagram();
        const QByteArray reply = answer(datagram.data(), datagram.senderAddress());
        if (!reply.isEmpty()) _socket->writeDatagram(datagram.makeReply(reply));
    }
}

QByteArray DnsLeakResponderStandin::answer(const QByteArray& query, const QHostAddress& source) {
    const std::optional<Question> question = readQuestion(query);
    if (!question) return {};
    const std::vector<std::string> zone = split(_zone);
    const auto& labels = question->labels;
    // "<i>.<token>.<zone>" or "<i>.<token>.chk.<zone>"
    const bool inZone = labels.size() >= zone.size() + 2 &&
                        std::equal(zone.begin(), zone.end(), labels.end() - static_cast<long>(zone.size()));
    // With the zone "leak.test", "1.t1.leak.test" has two labels before it and is a probe, while
    // "1.t1.chk.leak.test" has three, the third being "chk", and is a marker. Other names under
    // the zone are neither and get NXDOMAIN.
    const std::size_t before = inZone ? labels.size() - zone.size() : 0;
    const bool marker = inZone && before == 3 && labels[2] == "chk";
    const bool probe = inZone && before == 2;
    if (marker && _mode == MarkerMode::dropped) return {};
    // Recorded whatever type was asked for, so an A and an AAAA lookup of one name make two calls.
    if (probe) _record(labels[1], source.toString().toStdString());

    std::vector<std::pair<quint16, QHostAddress>> records;
    if (marker && question->type == kTypeA) {
        records.emplace_back(kTypeA, QHostAddress(QString::fromLatin1(
                                         _mode == MarkerMode::otherAddress ? kOtherAddress : "192.0.2.1")));
    }
    if (marker && question->type == kTypeAaaa && _mode == MarkerMode::withAaaa) {
        records.emplace_back(kTypeAaaa, QHostAddress(QString::fromLatin1(kAddedIpv6)));
    }

    // Cutting after the question drops whatever followed it, such as an EDNS record, and the
    // counts below are rewritten to match. The query's id in the first two bytes stays, which lets
    // the asker pair the reply with it.
    QByteArray reply = query.left(question->end);
    // Response, authoritative, the query's recursion-desired bit kept; NXDOMAIN outside the zone.
    const quint8 flagsHigh = static_cast<quint8>(0x84 | (static_cast<quint8>(query[2]) & 0x01));
    reply[2] = static_cast<char>(flagsHigh);
    reply[3] = static_cast<char>(inZone && (marker || probe) ? 0x00 : 0x03);
    reply[4] = 0;
    reply[5] = 1;  // one question
    reply[6] = 0;
    // At most one record is there, as a question has one type, so the low byte is enough.
    reply[7] = static_cast<char>(records.size());
    for (int i = 8; i < kHeaderSize; ++i) reply[i] = 0;
    for (const auto& [type, address] : records) appendRecord(reply, type, address);
    return reply;
}

}  // namespace lumvale::standins
