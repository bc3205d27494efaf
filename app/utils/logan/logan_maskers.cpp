#include "app/utils/logan/logan_maskers.h"

#include "app/utils/script_regex_to_pcre2.h"
#include "app/utils/logan/logan_sanitizer_internal.h"

#include <QStringList>

#include <algorithm>

namespace lumvale {

using namespace Qt::StringLiterals;

namespace logan_mask {
namespace {

// A cut through a surrogate pair leaves half a character. It becomes U+FFFD now (as it
// would when the line is encoded) because a lone surrogate makes every later pattern
// fail to match the whole text.
QString repairedCut(QString piece) {
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QChar c = piece[i];
        if (c.isHighSurrogate() && (i + 1 >= piece.size() || !piece[i + 1].isLowSurrogate())) {
            piece[i] = QChar::ReplacementCharacter;
        } else if (c.isLowSurrogate() && (i == 0 || !piece[i - 1].isHighSurrogate())) {
            piece[i] = QChar::ReplacementCharacter;
        }
    }
    return piece;
}

bool isAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// A ":" followed by a digit.
bool holdsPort(const QString& value) {
    for (qsizetype i = value.indexOf(u':'); i >= 0 && i + 1 < value.size(); i = value.indexOf(u':', i + 1)) {
        if (isAsciiDigit(value[i + 1])) return true;
    }
    return false;
}

// Letters, digits, "." and "-" only, with a letter among them (^[A-Za-z0-9.-]*[A-Za-z][A-Za-z0-9.-]*$).
bool isHostName(const QString& value) {
    bool letter = false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool isLetter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (!isLetter && !isAsciiDigit(c) && u != '.' && u != '-') return false;
        letter = letter || isLetter;
    }
    return letter;
}

// Somewhere in `value`, digits, ".", digits, ".", digits, ".*": a masked IPv4 address
// (the pattern \d+\.\d+\.\d+\.\*), read backwards from each ".*".
bool holdsMaskedIpv4(QStringView value) {
    const auto digitsBefore = [&value](qsizetype end) {  // the start of the digit run ending before `end`
        qsizetype start = end;
        while (start > 0 && isAsciiDigit(value[start - 1])) --start;
        return start;
    };
    for (qsizetype star = value.indexOf(u".*"); star >= 0; star = value.indexOf(u".*", star + 1)) {
        qsizetype at = star;
        int groups = 0;
        while (groups < 3) {
            const qsizetype start = digitsBefore(at);
            if (start == at) break;
            ++groups;
            if (groups == 3) break;
            if (start == 0 || value[start - 1] != u'.') break;
            at = start - 1;
        }
        if (groups == 3) return true;
    }
    return false;
}

qsizetype digitRunEnd(QStringView text, qsizetype at) {
    while (at < text.size() && isAsciiDigit(text[at])) ++at;
    return at;
}

// Every IPv4 address of a network value masked with its prefix length, as the pattern
// (\d{1,3}(?:\.\d{1,3}){3})(/\d{1,2})? finds them left to right: it has no boundaries, so
// a match may begin inside a longer run of digits and its last part takes at most three
// digits of its run.
QString maskDottedAddresses(const QString& value) {
    const QStringView t(value);
    QString out;
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < t.size()) {
        // The first three parts are each the whole rest of their run (one to three digits)
        // and a dot.
        qsizetype part = at;
        int parts = 0;
        for (; parts < 3; ++parts) {
            const qsizetype end = digitRunEnd(t, part);
            if (end == part || end - part > 3 || end >= t.size() || t[end] != u'.') break;
            part = end + 1;
        }
        const qsizetype lastEnd = parts == 3 ? std::min(digitRunEnd(t, part), part + 3) : part;
        if (parts < 3 || lastEnd == part) {
            ++at;
            continue;
        }
        qsizetype matchEnd = lastEnd;
        if (lastEnd + 1 < t.size() && t[lastEnd] == u'/' && isAsciiDigit(t[lastEnd + 1])) {
            matchEnd = std::min(digitRunEnd(t, lastEnd + 1), lastEnd + 3);
        }
        out += t.sliced(copied, at - copied);
        out += maskIpv4WithPrefix(t.sliced(at, lastEnd - at).toString(), t.sliced(lastEnd, matchEnd - lastEnd).toString());
        copied = matchEnd;
        at = matchEnd;
    }
    if (copied == 0) return value;
    out += t.sliced(copied);
    return out;
}

}  // namespace

bool isAlreadyMasked(QStringView value) {
    if (value == kRedacted || value == kOmitted) return true;
    // "***", ":*" or a masked IPv4 address, each found at one of its "*": one pass.
    bool dotStar = false;
    for (qsizetype star = value.indexOf(u'*'); star >= 0; star = value.indexOf(u'*', star + 1)) {
        if (star >= 1 && value[star - 1] == u':') return true;
        if (star + 2 < value.size() && value[star + 1] == u'*' && value[star + 2] == u'*') return true;
        dotStar = dotStar || (star >= 1 && value[star - 1] == u'.');
    }
    return dotStar && holdsMaskedIpv4(value);
}

QString maskByEdges(const QString& value, int start, int end) {
    if (value.size() <= start + end) return kRedacted;
    QString out = repairedCut(value.left(start)) + u"***"_s;
    if (end > 0) out += repairedCut(value.right(end));
    return out;
}

QString maskEmail(const QString& value) {
    const qsizetype at = value.indexOf(u'@');
    if (at <= 0 || at == value.size() - 1) return maskByEdges(value);
    return maskByEdges(value.left(at), 1, 0) + u'@' + value.mid(at + 1);
}

QString maskPhone(const QString& value) {
    QString digits;
    for (const QChar c : value) {
        if (isAsciiDigit(c)) digits += c;
    }
    if (digits.size() < 7) return maskByEdges(value);
    return digits.left(3) + u"****"_s + digits.right(4);
}

QString maskMac(const QString& value) {
    const QStringList parts = value.split(u':');
    if (parts.size() == 6) return parts[0] + u':' + parts[1] + u":**:**:**:"_s + parts[5];
    QString compact;
    for (const QChar c : value) {
        if (isAsciiAlnum(c)) compact += c.toLower();
    }
    const bool hex = std::all_of(compact.begin(), compact.end(), [](QChar c) {
        return isAsciiDigit(c) || (c.unicode() >= 'a' && c.unicode() <= 'f');
    });
    if (compact.size() == 12 && hex) return compact.left(4) + u"***"_s + compact.right(4);
    return maskByEdges(value);
}

QString maskIpv4(const QString& address) {
    // Four parts between dots (empty ones count): all but the last are kept.
    if (address.count(u'.') != 3) return address;
    return address.first(address.lastIndexOf(u'.')) + u".*"_s;
}

QString maskIpv4WithPrefix(const QString& address, const QString& prefix) {
    if (address == u"0.0.0.0"_s && prefix == u"/0"_s) return address + prefix;
    return maskIpv4(address) + prefix;
}

QString maskIpv6WithPrefix(const QString& address, const QString& prefix) {
    if (address == u"::"_s && prefix == u"/0"_s) return address + prefix;
    const QStringList groups = address.split(u':', Qt::SkipEmptyParts);
    return groups.mid(0, 4).join(u':') + u"::*"_s + prefix;
}

QString maskPartialByKey(const QString& key, const QString& value) {
    if (value.isEmpty() || isAlreadyMasked(value)) return value;
    if (key.contains(u"email"_s)) return maskEmail(value);
    if (key.contains(u"phone"_s)) return maskPhone(value);
    if (key == u"mac"_s || key.contains(u"macaddress"_s) || key.contains(u"bssid"_s)) return maskMac(value);
    if (key.contains(u"publickey"_s)) return maskByEdges(value, 8, 6);
    return maskByEdges(value);
}

QString maskNetworkValue(const QString& value) {
    if (value.isEmpty() || isAlreadyMasked(value)) return value;
    // The group is possessive so that a long run of colons cannot exhaust the matcher's
    // stack; what follows it takes back any characters a backtrack could have given.
    thread_local const QRegularExpression ipv6 =
        script_regex::compile(uR"re((?<![\w])((?:[0-9A-Fa-f]{0,4}:){2,}+[0-9A-Fa-f:]*)(/\d{1,3})?)re"_s);
    thread_local const QRegularExpression hostPort = script_regex::compile(
        uR"re((?<![A-Za-z0-9.*:-])([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)(:\d{1,5})(?![A-Za-z0-9:]))re"_s);

    // An IPv4 address holds a ".", an IPv6 address two ":", a port a ":" and a digit; a pass
    // is left out for a text without what its matches hold (an IPv4 pass adds no ":").
    const bool dotted = value.contains(u'.');
    const bool twoColons = value.count(u':') >= 2;
    QString out = !dotted ? value : maskDottedAddresses(value);
    if (twoColons) {
        out = script_regex::replaceAllMapped(out, ipv6, [](const QRegularExpressionMatch& m) {
            return maskIpv6WithPrefix(m.captured(1), m.captured(2));
        });
    }
    if (holdsPort(out)) {
        out = script_regex::replaceAllMapped(out, hostPort, [](const QRegularExpressionMatch& m) {
            return maskByEdges(m.captured(1)) + m.captured(2);
        });
    }
    if (out != value) return out;
    if (dotted && isHostName(value)) return maskByEdges(value);
    return value;
}

}  // namespace logan_mask

}  // namespace lumvale
