/*
 * Pins the binary format of messages, method calls and reply envelopes, and checks that damaged
 * input ends in a CodecError. A value is a type byte followed by its payload, and lists and maps
 * nest further values. A call is a name and its arguments; an envelope is a leading 0 with a
 * result, or a leading 1 with the parts of an error. The tests encode values or write bytes by
 * hand, then compare or decode them through the two shared codec instances.
 */
#include "engine/standard_message_codec.h"
#include "engine/standard_method_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace engine {
namespace {

using Bytes = std::vector<uint8_t>;

const StandardMessageCodec& codec() { return StandardMessageCodec::instance(); }
const StandardMethodCodec& methods() { return StandardMethodCodec::instance(); }

struct Golden {
    const char* name;
    EncodableValue value;
    Bytes bytes;
};

class GoldenBytesTest : public ::testing::TestWithParam<Golden> {};

// Comparing with fixed bytes in both directions catches a mistake that encoder and decoder share,
// which a round trip alone would hide.
TEST_P(GoldenBytesTest, EncodesToTheStandardBytesAndBack) {
    const Golden& golden = GetParam();
    EXPECT_EQ(codec().encodeMessage(golden.value), golden.bytes);
    EXPECT_EQ(codec().decodeMessage(golden.bytes), golden.value);
}

// Numbers are little-endian, and floats and the elements of typed lists are padded with zeros to a
// multiple of their size. In int32List the type and count take bytes 0 and 1, so two zeros follow
// and the first element starts at byte 4. Single int32 and int64 values are not padded. A string's
// size counts UTF-8 bytes, so the two characters of the string case give 3.
INSTANTIATE_TEST_SUITE_P(
    EveryType, GoldenBytesTest,
    ::testing::Values(
        Golden{"null", EncodableValue(), {0}},
        Golden{"trueValue", EncodableValue(true), {1}},
        Golden{"falseValue", EncodableValue(false), {2}},
        Golden{"int32", EncodableValue(int32_t{-2}), {3, 0xFE, 0xFF, 0xFF, 0xFF}},
        Golden{"int64", EncodableValue(int64_t{1} << 40), {4, 0, 0, 0, 0, 0, 1, 0, 0}},
        Golden{"float64", EncodableValue(1.0), {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        Golden{"string", EncodableValue("hé"), {7, 3, 'h', 0xC3, 0xA9}},
        Golden{"uint8List", EncodableValue(std::vector<uint8_t>{1, 255}), {8, 2, 1, 255}},
        Golden{"int32List", EncodableValue(std::vector<int32_t>{1, -1}),
               {9, 2, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        Golden{"int64List", EncodableValue(std::vector<int64_t>{2}), {10, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
        Golden{"float64List", EncodableValue(std::vector<double>{-2.0}),
               {11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0}},
        Golden{"float32List", EncodableValue(std::vector<float>{1.0F}), {14, 1, 0, 0, 0, 0, 0x80, 0x3F}},
        Golden{"list", EncodableValue(EncodableList{"a", int32_t{1}}), {12, 2, 7, 1, 'a', 3, 1, 0, 0, 0}},
        Golden{"mapKeepsItsOrder", EncodableValue(EncodableMap{{"b", int32_t{1}}, {"a", int32_t{2}}}),
               {13, 2, 7, 1, 'b', 3, 1, 0, 0, 0, 7, 1, 'a', 3, 2, 0, 0, 0}},
        // Alignment counts from the start of the message: the float64 after
        // the string starts at byte 8, not right after its type byte.
        Golden{"float64AfterString", EncodableValue(EncodableList{"x", 1.5}),
               {12, 2, 7, 1, 'x', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntegerWidth {
    int64_t value;
    ValueType written;
};

// The limits are probed on both sides: 2147483647 still takes the int32 form, 2147483648 takes
// int64. The inputs are all int64_t, so a small one comes back as int32_t, and a reader has to
// accept either width, as asInt() does.
TEST(StandardMessageCodecTest, WritesAnIntegerAsInt32WhenItFitsAndReadsTheWidthBack) {
    const IntegerWidth cases[] = {
        {5, ValueType::int32},
        {std::numeric_limits<int32_t>::max(), ValueType::int32},
        {std::numeric_limits<int32_t>::min(), ValueType::int32},
        {int64_t{std::numeric_limits<int32_t>::max()} + 1, ValueType::int64},
        {int64_t{std::numeric_limits<int32_t>::min()} - 1, ValueType::int64},
    };
    for (const auto& c : cases) {
        const Bytes bytes = codec().encodeMessage(EncodableValue(c.value));
        ASSERT_EQ(bytes[0], static_cast<uint8_t>(c.written)) << c.value;
        const EncodableValue decoded = codec().decodeMessage(bytes);
        EXPECT_EQ(decoded.is<int32_t>(), c.written == ValueType::int32) << c.value;
        EXPECT_EQ(decoded.asInt(), c.value);
    }
}

// Sizes up to 253 take one byte. 254 announces a two-byte size and 255 a four-byte one, low byte
// first, so a count of 254 is written 254, 0xFE, 0x00 and 65536 is written 255, 0, 0, 1, 0.
TEST(StandardMessageCodecTest, EscapesSizesAt254AndBeyond65535) {
    struct SizeCase {
        size_t count;
        Bytes header;  // type byte and size
    };
    const SizeCase cases[] = {
        {253, {8, 253}},
        {254, {8, 254, 0xFE, 0x00}},
        {65535, {8, 254, 0xFF, 0xFF}},
        {65536, {8, 255, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> elements(c.count);
        // Steps of 7 modulo 256 run through all 256 byte values before repeating, so a payload
        // shifted by one byte would not compare equal.
        for (size_t i = 0; i < c.count; ++i) elements[i] = static_cast<uint8_t>(i * 7);
        const Bytes bytes = codec().encodeMessage(EncodableValue(elements));
        ASSERT_EQ(bytes.size(), c.header.size() + c.count) << c.count;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(c.header.size())), c.header) << c.count;
        EXPECT_EQ(codec().decodeMessage(bytes), EncodableValue(elements)) << c.count;
    }
}

TEST(StandardMessageCodecTest, KeepsNaNAndNegativeZeroBitForBit) {
    const EncodableValue value(std::vector<double>{std::nan(""), -0.0});
    const Bytes bytes = codec().encodeMessage(value);
    // The bytes are compared because the values cannot tell: NaN is not equal to itself, and -0.0
    // equals 0.0.
    EXPECT_EQ(codec().encodeMessage(codec().decodeMessage(bytes)), bytes);
}

// A message with every kind of value, so that each cut lands inside some value.
EncodableValue everything() {
    return EncodableValue(EncodableMap{
        {"list", EncodableList{EncodableValue(), true, false, int32_t{7}, int64_t{1} << 33, 2.5, "text"}},
        {int32_t{1}, std::vector<uint8_t>{1, 2, 3}},
        {"typed", EncodableList{std::vector<int32_t>{1}, std::vector<int64_t>{2}, std::vector<double>{3.0},
                                std::vector<float>{4.0F}}},
    });
}

TEST(StandardMessageCodecTest, EveryTruncationOfAMessageIsADecodeError) {
    const Bytes bytes = codec().encodeMessage(everything());
    ASSERT_EQ(codec().decodeMessage(bytes), everything());
    // Starting at 0 makes an empty message an error too; the loop stops one byte short of the
    // whole.
    for (size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_THROW(codec().decodeMessage(std::span(bytes.data(), length)), CodecError) << "length " << length;
    }
}

TEST(StandardMessageCodecTest, CorruptInputIsADecodeError) {
    Bytes deep;
    // 12, 1 is a list of one element, so this nests kMaxNesting + 2 lists around a final null.
    for (int i = 0; i <= StandardMessageCodec::kMaxNesting + 1; ++i) deep.insert(deep.end(), {12, 1});
    deep.push_back(0);
    // Several cases claim more elements than bytes remain, as the list of 0x7FFFFFFF elements with
    // one byte left; a failed allocation would not pass, since CodecError is expected. 0xC3 opens
    // a two-byte character that 0x28 cannot finish, and 0xED, 0xA0, 0x80 would be U+D800, which
    // UTF-8 does not allow.
    const std::pair<const char*, Bytes> cases[] = {
        {"unknown type", {5, 0}},
        {"another unknown type", {99}},
        {"bytes after the value", {0, 0}},
        {"string that is not UTF-8", {7, 2, 0xC3, 0x28}},
        {"encoded surrogate", {7, 3, 0xED, 0xA0, 0x80}},
        {"list longer than the message", {12, 255, 0xFF, 0xFF, 0xFF, 0x7F, 0}},
        {"map longer than the message", {13, 254, 0xFF, 0xFF, 0, 0}},
        {"int64 list longer than the message", {10, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
        {"size escape cut short", {8, 255, 1, 0}},
        {"nested too deep", deep},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_THROW(codec().decodeMessage(bytes), CodecError) << name;
    }
}

TEST(StandardMethodCodecTest, MethodCallsAndEnvelopesRoundTrip) {
    const MethodCall call{"getCurrentLanAddresses", everything()};
    const MethodCall decoded = methods().decodeMethodCall(methods().encodeMethodCall(call));
    EXPECT_EQ(decoded.method, call.method);
    EXPECT_EQ(decoded.arguments, call.arguments);

    const Bytes success = methods().encodeSuccessEnvelope(everything());
    EXPECT_EQ(success[0], 0);
    EXPECT_EQ(methods().decodeEnvelope(success), everything());

    const Bytes error = methods().encodeErrorEnvelope("lan_snapshot_failed", "111", everything());
    EXPECT_EQ(error[0], 1);
    try {
        methods().decodeEnvelope(error);
        FAIL() << "an error envelope must throw";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "lan_snapshot_failed");
        EXPECT_EQ(e.message(), "111");
        EXPECT_EQ(e.details(), everything());
        EXPECT_EQ(e.stacktrace(), std::nullopt);
    }
}

TEST(StandardMethodCodecTest, ReadsAnErrorWithoutMessageAndWithAStackTrace) {
    // The encoder writes code, message and details; the trace is appended by hand as a fourth
    // value. That works because a string has no alignment padding, so its bytes do not depend on
    // where it starts.
    Bytes envelope = methods().encodeErrorEnvelope("code", std::nullopt, EncodableValue());
    const Bytes trace = codec().encodeMessage(EncodableValue("at main"));
    envelope.insert(envelope.end(), trace.begin(), trace.end());
    try {
        methods().decodeEnvelope(envelope);
        FAIL() << "an error envelope must throw";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "code");
        EXPECT_EQ(e.message(), std::nullopt);
        EXPECT_EQ(e.stacktrace(), "at main");
    }
}

TEST(StandardMethodCodecTest, MalformedCallsAndEnvelopesAreDecodeErrors) {
    // 7, 1, 'm' is the name m and a single 0 after it is a null argument. A second 0 is left over
    // and makes the call malformed.
    const std::pair<const char*, Bytes> calls[] = {
        {"name is not a string", {3, 1, 0, 0, 0, 0}},
        {"arguments missing", {7, 1, 'm'}},
        {"bytes after the arguments", {7, 1, 'm', 0, 0}},
    };
    for (const auto& [name, bytes] : calls) EXPECT_THROW(methods().decodeMethodCall(bytes), CodecError) << name;

    // After the leading 1 come code, message and details, then an optional stack trace. In the
    // message case 3, 1, 0, 0, 0 is the int32 1, where a string or null is expected.
    const std::pair<const char*, Bytes> envelopes[] = {
        {"empty", {}},
        {"unknown kind", {2, 0}},
        {"success without value", {0}},
        {"bytes after the value", {0, 0, 0}},
        {"code is not a string", {1, 0, 0, 0}},
        {"message is a number", {1, 7, 1, 'c', 3, 1, 0, 0, 0, 0}},
        {"details missing", {1, 7, 1, 'c', 0}},
        {"stack trace is a number", {1, 7, 1, 'c', 0, 0, 3, 1, 0, 0, 0}},
    };
    for (const auto& [name, bytes] : envelopes) EXPECT_THROW(methods().decodeEnvelope(bytes), CodecError) << name;
}

}  // namespace
}  // namespace engine
