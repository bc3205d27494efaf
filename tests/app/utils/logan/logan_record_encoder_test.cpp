/*
 * Checks how encodeLogRecord turns a JSON record into one stored log entry. The record helper
 * builds the input with a fixed time and sequence, so expected lines can be written out in full.
 * The parameterised cases cover the layout and the cleaning of tags and messages, and the separate
 * tests cover masking and the length limits, where the type and tag together decide how long a
 * line may grow.
 */
#include "app/utils/logan/logan_record_encoder.h"

#include "app/utils/logan/logan.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace lumvale;

namespace {

// Comes to 10484224 bytes, passed as the capacity in every call here.
constexpr std::int64_t kLimit = 10485760 - 1536;

// preserveRaw is true by default, so the layout cases see their message unmasked. The sequence 42
// shows up again in the tail of a cut line.
base::Json record(std::string message, LoganLogType type, std::string tag = "", bool preserveRaw = true) {
    return {{"message", std::move(message)}, {"type", static_cast<int>(type)}, {"tag", std::move(tag)},
            {"time", "2026-01-01 10:00:00"},  {"sequence", 42},                 {"size", 0},
            {"critical", false},              {"preserveRaw", preserveRaw}};
}

struct LineCase {
    const char* name;
    base::Json record;
    std::string line;
};

class EncodeLogRecordTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(EncodeLogRecordTest, WritesTheLine) { EXPECT_EQ(encodeLogRecord(GetParam().record, kLimit), GetParam().line); }

// In a tag, every bracket or line break turns into one underscore, so "a\r\nb" gives "a__b". An
// AWG record without a tag has the leading "[p2p]" of its message replaced by "[awg]". A message
// line that opens like a dated record is indented by two spaces, also after a lone CR, so it can't
// pass for the start of a record; "[2026-1-01" lacks a month digit and stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Lines, EncodeLogRecordTest,
    ::testing::Values(
        LineCase{"NoTag", record("plain", LoganLogType::code), "[2026-01-01 10:00:00] [CODE] plain\n"},
        LineCase{"BracketsInTag", record("x", LoganLogType::error, "[UpdateService]"),
                 "[2026-01-01 10:00:00] [ERROR] [_UpdateService_] x\n"},
        LineCase{"LineBreakInTag", record("x", LoganLogType::code, "a\r\nb"), "[2026-01-01 10:00:00] [CODE] [a__b] x\n"},
        LineCase{"TrustedTag", record("x", LoganLogType::awg, "wireguard_util"),
                 "[2026-01-01 10:00:00] [AWG] [wireguard_util] x\n"},
        LineCase{"AwgWithoutModule", record("[p2p] [inner] up", LoganLogType::awg),
                 "[2026-01-01 10:00:00] [AWG] [awg] [inner] up\n"},
        LineCase{"AwgModuleInAnyCase", record("up", LoganLogType::awg, "aWg"), "[2026-01-01 10:00:00] [AWG] [awg] up\n"},
        LineCase{"TrailingBlanks", record("done \t\n\u00a0", LoganLogType::network, "HTTP"),
                 "[2026-01-01 10:00:00] [NETWORK] [HTTP] done\n"},
        LineCase{"PastedRecordLines",
                 record("[2026-01-02 00:00:00] [CODE] first\nnext\n[2026-01-03 x\r[2026-01-04 y", LoganLogType::code),
                 "[2026-01-01 10:00:00] [CODE]   [2026-01-02 00:00:00] [CODE] first\nnext\n  [2026-01-03 x\r  "
                 "[2026-01-04 y\n"},
        LineCase{"NotADate", record("a\n[2026-1-01 x", LoganLogType::code), "[2026-01-01 10:00:00] [CODE] a\n[2026-1-01 x\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeLogRecord, MasksUnlessTheMessageIsRaw) {
    const std::string secret = "login password=hunter2secret";
    EXPECT_EQ(encodeLogRecord(record(secret, LoganLogType::code, "", true), kLimit),
              "[2026-01-01 10:00:00] [CODE] " + secret + "\n");
    const std::string masked = encodeLogRecord(record(secret, LoganLogType::code, "", false), kLimit);
    EXPECT_EQ(masked.find("hunter2secret"), std::string::npos);
    // rfind with position 0 tests for a prefix. What stands in place of the password is left open.
    EXPECT_EQ(masked.rfind("[2026-01-01 10:00:00] [CODE] login password=", 0), 0u);
}

bool isValidUtf8(const std::string& bytes) {
    const QString decoded = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // fromUtf8 puts a replacement character where a sequence is broken, so a character cut in half
    // would not encode back to the same bytes.
    return decoded.toStdString() == bytes;
}

TEST(EncodeLogRecord, CutsOverlongLinesAtTheLimitWithATail) {
    struct Case {
        const char* name;
        std::string message;
        LoganLogType type;
        std::string tag;
        // The cap on the whole line, with its prefix, tail and line break.
        std::size_t maxBytes;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";  // four bytes
    std::string emojis;
    // 20000 characters of four bytes make 80000 bytes, well over the 65536 allowed.
    for (int i = 0; i < 20000; ++i) emojis += emoji;
    const Case cases[] = {
        {"Ascii", std::string(70000, 'a'), LoganLogType::code, "", 65536},
        {"FourByteSequences", emojis, LoganLogType::error, "", 65536},
        {"TwoByteSequences", std::string(40000, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(40000, 'y'),
         LoganLogType::code, "", 65536},
        {"NetworkNotHttp", std::string(70000, 'n'), LoganLogType::network, "Device", 65536},
        {"HttpBeyondTheCapacity", std::string(kLimit, 'h'), LoganLogType::network, "HTTP", kLimit},
    };
    for (const auto& c : cases) {
        const std::string line = encodeLogRecord(record(c.message, c.type, c.tag), kLimit);
        const std::string tail = "\n  truncated=true originalBytes=";
        EXPECT_LE(line.size(), c.maxBytes) << c.name;
        // For 65536 the line must be longer than 65472 bytes, so the cut can't throw away much
        // more than it needs to.
        EXPECT_GT(line.size(), c.maxBytes - 4 - 60) << c.name;
        // Must stop the test on failure: with npos, the position computed for originalBytes below
        // would wrap round to a wrong place.
        ASSERT_NE(line.find(tail), std::string::npos) << c.name;
        EXPECT_TRUE(line.ends_with(" sequence=42\n")) << c.name;
        EXPECT_TRUE(isValidUtf8(line)) << c.name;
        // stoul stops at the first character that is not a digit, so the sequence after the number
        // does no harm.
        const std::size_t original = std::stoul(line.substr(line.find(tail) + tail.size()));
        EXPECT_GT(original, c.maxBytes) << c.name;
    }
}

// 200000 bytes would be cut at 65536 under another tag, as the NetworkNotHttp case above shows; a
// NETWORK record tagged HTTP is held to the capacity instead.
TEST(EncodeLogRecord, KeepsAnHttpRecordUpToTheCapacity) {
    const std::string message(200000, 'h');
    const std::string line = encodeLogRecord(record(message, LoganLogType::network, "HTTP"), kLimit);
    EXPECT_EQ(line, "[2026-01-01 10:00:00] [NETWORK] [HTTP] " + message + "\n");
}

}  // namespace
