/*
 * Converts between the metadata and its fixed-size text line. Both directions rely on the same
 * magic text and JSON member names, so a change to one must be matched in the other. After the
 * magic text is found, decode reports damage through metadataRecovered and still returns true.
 */
#include "app/utils/logan/logan_file_header.h"

#include "app/utils/logan/logan_format.h"
#include "base/json.h"

#include <QString>

#include <cstring>

namespace lumvale::logan_file_header {

namespace {

// Header texts longer than this were not written by this store; dropping them
// keeps the header within its fixed size.
constexpr qsizetype kMaxHeaderText = 64;

}  // namespace

std::string encode(const LoganFileMetadata& metadata, std::int64_t capacity) {
    base::Json json = {
        {"earliest", metadata.earliest},
        {"latest", metadata.latest},
        {"lastTrim", metadata.lastTrim},
        {"trimCount", metadata.trimCount},
        {"historyTrimmed", metadata.trimCount > 0},
        {"droppedCount", metadata.droppedCount},
        {"capacityBytes", capacity},
        {"metadataRecovered", metadata.metadataRecovered},
    };
    // Invalid UTF-8 in a text is replaced, where the default handler would throw.
    std::string line = std::string(kMagic) + json.dump(-1, ' ', false, base::Json::error_handler_t::replace);
    // Pads to 1,023 bytes, leaving one for the newline. It would also cut a longer line, and the
    // cut JSON would no longer parse, so the texts must stay short.
    line.resize(kBytes - 1, ' ');
    line += '\n';
    return line;
}

bool decode(std::string_view bytes, LoganFileMetadata& metadata) {
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!text.startsWith(QLatin1String(kMagic))) return false;

    // Without a newline indexOf gives -1, and left(-1) keeps the whole text.
    const QString line = loganTrimRight(text.left(text.indexOf(QLatin1Char('\n'))));
    auto recovered = [&metadata] {
        metadata.metadataRecovered = true;
        return true;
    };
    // With exceptions turned off, bad JSON gives a discarded value, which fails the object test
    // below.
    const base::Json json =
        base::Json::parse(line.mid(static_cast<qsizetype>(std::strlen(kMagic))).toStdString(), nullptr, false);
    if (!json.is_object()) return recovered();

    auto readInt = [&](const char* key, std::int64_t& into) {
        const auto it = json.find(key);
        // A missing or null member is no damage; the value already in the metadata stays.
        if (it == json.end() || it->is_null()) return true;
        if (!it->is_number_integer()) return false;
        into = it->get<std::int64_t>();
        return true;
    };
    auto readText = [&](const char* key, std::string& into) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) return true;
        if (!it->is_string() || QString::fromStdString(it->get<std::string>()).size() > kMaxHeaderText) return false;
        into = it->get<std::string>();
        return true;
    };
    // Stops at the first failure: a text in "droppedCount" leaves the new trimCount in place and
    // both texts unread.
    if (!readInt("trimCount", metadata.trimCount) || !readInt("droppedCount", metadata.droppedCount) ||
        !readText("earliest", metadata.earliest) || !readText("lastTrim", metadata.lastTrim)) {
        return recovered();
    }
    const auto flag = json.find("metadataRecovered");
    // A recovery noted in an earlier header carries over; a missing or non-boolean flag reads as
    // false.
    metadata.metadataRecovered = flag != json.end() && flag->is_boolean() && flag->get<bool>();
    return true;
}

}  // namespace lumvale::logan_file_header
