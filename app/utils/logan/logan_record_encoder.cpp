#include "app/utils/logan/logan_record_encoder.h"

#include "app/utils/logan/logan_file_sanitizer.h"
#include "app/utils/logan/logan_format.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace lumvale {

namespace {

constexpr std::int64_t kRecordLimit = 65536;

// Tags written by the application itself; any other tag is masked and cleaned.
constexpr std::array<std::string_view, 13> kTrustedTags = {
    "HTTP",           "AWG",         "awg",         "VPN",            "Crash",        "DnsLeak",    "wireguard_util",
    "p2p_runtime",    "p2p_channel", "bye_udp_client", "gateway_util", "grpc_server", "stun_helper",
};

QString cleanTag(const std::string& tag) {
    if (tag.empty() || std::find(kTrustedTags.begin(), kTrustedTags.end(), tag) != kTrustedTags.end()) {
        return QString::fromStdString(tag);
    }
    // Line breaks and brackets would end the tag early or start a new record.
    QString cleaned = QString::fromStdString(LoganFileSanitizer::sanitizeText(tag));
    for (QChar& c : cleaned) {
        if (c == u'\r' || c == u'\n' || c == u'[' || c == u']') c = u'_';
    }
    return cleaned;
}

// Lines of the message that begin like a record get two blanks in front, so
// that no continuation line can be taken for the start of a record. Every
// line break the original pattern knew (CR, LF, U+2028, U+2029) starts a line.
QString indentEmbeddedRecordStarts(const QString& message) {
    static thread_local const QRegularExpression recordStart(
        QStringLiteral("(?:^|(?<=[\\r\\n\\x{2028}\\x{2029}]))\\[\\d{4}-\\d{2}-\\d{2} "));
    // Every such line begins with "[" and a digit; without one the pass is left out.
    bool bracketedDigit = false;
    for (qsizetype at = message.indexOf(u'['); at >= 0 && !bracketedDigit; at = message.indexOf(u'[', at + 1)) {
        bracketedDigit = at + 1 < message.size() && message[at + 1] >= u'0' && message[at + 1] <= u'9';
    }
    if (!bracketedDigit) return message;
    QString out = message;
    auto it = recordStart.globalMatch(message);
    qsizetype shift = 0;
    while (it.hasNext()) {
        const auto match = it.next();
        out.insert(match.capturedStart() + shift, QStringLiteral("  "));
        shift += 2;
    }
    return out;
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string encodeLogRecord(const base::Json& record, std::int64_t limit) {
    namespace key = logan_record;
    const auto type = loganTypeFromIndex(record.at(key::kType).get<long long>());
    if (!type) throw std::invalid_argument("unknown record type");
    const std::string& raw = record.at(key::kMessage).get_ref<const std::string&>();

    QString message = QString::fromStdString(record.at(key::kPreserveRaw).get<bool>()
                                                 ? raw
                                                 : LoganFileSanitizer::sanitizeForLog(raw, *type));
    QString tag = cleanTag(record.at(key::kTag).get<std::string>());
    if (*type == LoganLogType::awg) {
        tag = loganAwgModuleTag(tag);
        message = loganStripAwgModulePrefix(message);
    }
    message = indentEmbeddedRecordStarts(message);

    std::string line;
    line.append("[").append(record.at(key::kTime).get_ref<const std::string&>()).append("] [");
    line.append(loganTypeName(*type)).append("] ");
    if (!tag.isEmpty()) line.append("[").append(tag.toStdString()).append("] ");
    line.append(loganTrimRight(message).toStdString()).append("\n");

    const bool httpRecord = *type == LoganLogType::network && tag == QLatin1String("HTTP");
    const std::int64_t cap = httpRecord ? limit : std::min(limit, kRecordLimit);
    const auto length = static_cast<std::int64_t>(line.size());
    if (length <= cap) return line;

    const std::string tail = "\n  truncated=true originalBytes=" + std::to_string(length) +
                             " sequence=" + std::to_string(record.at(key::kSequence).get<long long>()) + "\n";
    std::int64_t keep = cap - static_cast<std::int64_t>(tail.size());
    while (keep > 0 && isContinuationByte(line[static_cast<std::size_t>(keep)])) --keep;
    return line.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(keep, 0))) + tail;
}

}  // namespace lumvale
