#pragma once
// The standard binary encoding of channel messages.
//
// A value is a type byte and its payload. Sizes take one byte below 254, else
// 254 and a uint16, else 255 and a uint32; numbers are little-endian; a
// float64 and the typed lists are aligned to their element size, counted from
// the start of the message. An integer is written as int32 when it fits and as
// int64 otherwise; the reader keeps the two widths apart.
#include "engine/byte_stream.h"
#include "engine/codec_error.h"
#include "engine/encodable_value.h"

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

enum class ValueType : uint8_t {
    null = 0,
    trueValue = 1,
    falseValue = 2,
    int32 = 3,
    int64 = 4,
    float64 = 6,
    string = 7,
    uint8List = 8,
    int32List = 9,
    int64List = 10,
    float64List = 11,
    list = 12,
    map = 13,
    float32List = 14,
};

class StandardMessageCodec {
public:
    // Nesting deeper than this is refused, so hostile input cannot exhaust the stack.
    static constexpr int kMaxNesting = 256;

    static const StandardMessageCodec& instance();

    std::vector<uint8_t> encodeMessage(const EncodableValue& value) const;
    // Throws CodecError unless `message` is exactly one well-formed value.
    EncodableValue decodeMessage(std::span<const uint8_t> message) const;

    void writeValue(ByteWriter& writer, const EncodableValue& value) const;
    EncodableValue readValue(ByteReader& reader) const { return readValue(reader, 0); }

private:
    EncodableValue readValue(ByteReader& reader, int depth) const;
};

}  // namespace engine
