#pragma once
// The masked forms of single values. Lengths and positions count UTF-16 code units.
#include <QString>
#include <QStringView>

namespace lumvale {

namespace logan_mask {

inline const QString kRedacted = QStringLiteral("<redacted>");
inline const QString kOmitted = QStringLiteral("<omitted>");

// True for a value that one of the maskers below (or a key rule) already produced.
bool isAlreadyMasked(QStringView value);

// The first `start` and last `end` code units around "***"; "<redacted>" when the value
// is not longer than start + end.
QString maskByEdges(const QString& value, int start = 3, int end = 3);
QString maskEmail(const QString& value);
QString maskPhone(const QString& value);
QString maskMac(const QString& value);
QString maskIpv4(const QString& address);
// An IPv4 address with its optional prefix ("/24"); "0.0.0.0/0" stays whole.
QString maskIpv4WithPrefix(const QString& address, const QString& prefix);
// An IPv6 address with its optional prefix, kept to its first four groups ("2001:db8:1:2::*/64");
// "::/0" stays whole.
QString maskIpv6WithPrefix(const QString& address, const QString& prefix);
// `key` is normalised; it chooses e-mail, phone, MAC, public-key or plain edge masking.
QString maskPartialByKey(const QString& key, const QString& value);
// Addresses, address:port pairs and host names inside a network value.
QString maskNetworkValue(const QString& value);

}  // namespace logan_mask

}  // namespace lumvale
