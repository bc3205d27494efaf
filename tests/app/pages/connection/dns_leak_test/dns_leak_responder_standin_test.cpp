/*
 * Drives a DNS responder over real loopback UDP with hand-built query packets and checks both its
 * replies and the probes it reports. The fixture starts the responder and a client socket; each
 * ask() encodes a question, waits for one datagram and decodes it. Reports arrive through a
 * callback into a list that the tests compare.
 */
#include "standins/dns_leak/dns_leak_responder_standin.h"

#include "tests/support/run_loop.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lumvale {
namespace {

using standins::DnsLeakResponderStandin;

QByteArray query(quint16 id, const std::string& name, quint16 type) {
    QByteArray bytes;
    bytes.append(static_cast<char>(id >> 8)).append(static_cast<char>(id & 0xFF));
    // The explicit length 10 is needed because the literal contains zero bytes, which would
    // otherwise end it early.
    bytes.append("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);  // RD, one question
    // Each label is preceded by its length, so "leak.test" becomes 4, leak, 4, test.
    for (const QByteArray& label : QByteArray::fromStdString(name).split('.')) {
        bytes.append(static_cast<char>(label.size())).append(label);
    }
    // A zero length ends the name, then come type and class as two bytes each. The type's high
    // byte is fixed at zero, so only types below 256 fit; 28 does.
    bytes.append('\0').append('\0').append(static_cast<char>(type)).append('\0').append('\x01');
    return bytes;
}

// The answers' record data as texts: the query is copied, so they start after it.
struct Reply {
    quint16 id;
    int rcode;
    std::vector<std::string> addresses;
};

Reply parse(const QByteArray& reply, int questionEnd) {
    Reply parsed{static_cast<quint16>((quint8(reply[0]) << 8) | quint8(reply[1])), reply[3] & 0x0F, {}};
    int at = questionEnd;
    for (int i = 0; i < quint8(reply[7]); ++i) {
        // Assumes each answer's name is a two-byte compression pointer: with type, class and TTL
        // that puts the data length at offset 10 and the data at 12.
        const int length = (quint8(reply[at + 10]) << 8) | quint8(reply[at + 11]);
        const QByteArray data = reply.mid(at + 12, length);
        // The quint8 casts stop bytes above 127, such as 198, from being sign-extended. Any length
        // other than 4 is read as 16 bytes of IPv6.
        QHostAddress address = length == 4 ? QHostAddress((quint32(quint8(data[0])) << 24) | (quint8(data[1]) << 16) |
                                                          (quint8(data[2]) << 8) | quint8(data[3]))
                                           : QHostAddress(reinterpret_cast<const quint8*>(data.constData()));
        parsed.addresses.push_back(address.toString().toStdString());
        at += 12 + length;
    }
    return parsed;
}

class DnsLeakResponder : public testing::Test {
protected:
    DnsLeakResponder() {
        port = responder.listen(QHostAddress::LocalHost, 0);
        client.bind(QHostAddress::LocalHost, 0);
    }
    Reply ask(quint16 id, const std::string& name, quint16 type) {
        const QByteArray asked = query(id, name, type);
        client.writeDatagram(asked, QHostAddress::LocalHost, port);
        EXPECT_TRUE(test::runUntil([&] { return client.hasPendingDatagrams(); }));
        return parse(client.receiveDatagram().data(), asked.size());
    }

    std::vector<std::pair<std::string, std::string>> recorded;
    // Declared after the list its callback fills, so it is destroyed first.
    DnsLeakResponderStandin responder{"leak.test", [this](const std::string& token, const std::string& source) {
                                          recorded.emplace_back(token, source);
                                      }};
    QUdpSocket client;
    quint16 port = 0;
};

TEST_F(DnsLeakResponder, RecordsProbesAndAnswersMarkers) {
    const Reply probe = ask(1, "3.Tok42.leak.test", 1);
    EXPECT_EQ(probe.rcode, 0);
    EXPECT_TRUE(probe.addresses.empty());
    // The token is reported in lower case, without the leading "3" label.
    EXPECT_EQ(recorded, (std::vector<std::pair<std::string, std::string>>{{"tok42", "127.0.0.1"}}));
    EXPECT_EQ(ask(2, "3.tok42.chk.leak.test", 1).addresses, std::vector<std::string>{"192.0.2.1"});
    EXPECT_TRUE(ask(3, "3.tok42.chk.leak.test", 28).addresses.empty());
    EXPECT_EQ(ask(4, "elsewhere.example", 1).rcode, 3);
    // Neither the marker queries nor the foreign name added a record.
    EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(DnsLeakResponder, ScriptedLeaks) {
    responder.setMarkerMode(DnsLeakResponderStandin::MarkerMode::otherAddress);
    EXPECT_EQ(ask(1, "1.t.chk.leak.test", 1).addresses, std::vector<std::string>{"198.51.100.99"});
    responder.setMarkerMode(DnsLeakResponderStandin::MarkerMode::withAaaa);
    EXPECT_EQ(ask(2, "1.t.chk.leak.test", 28).addresses, std::vector<std::string>{"2001:db8::99"});
    responder.setMarkerMode(DnsLeakResponderStandin::MarkerMode::dropped);
    // Sent directly because ask() would wait for a reply that is not coming.
    client.writeDatagram(query(3, "1.t.chk.leak.test", 1), QHostAddress::LocalHost, port);
    // The next reply is the probe's: the dropped marker got none.
    EXPECT_EQ(ask(4, "1.t.leak.test", 1).id, 4);
}

}  // namespace
}  // namespace lumvale
