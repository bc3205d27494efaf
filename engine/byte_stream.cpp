/*
 * Writes and reads element counts in a variable-length form, whose first byte is either the count
 * itself or a marker for the wider integer that follows.
 */
#include "engine/byte_stream.h"

#include <limits>
#include <stdexcept>

namespace engine {
namespace {
constexpr uint8_t kSize16 = 254;
constexpr uint8_t kSize32 = 255;
}  // namespace

void ByteWriter::putSize(size_t size) {
    // For example, 253 takes one byte, while 254 is written as the marker and a uint16, three
    // bytes in all.
    if (size < kSize16) {
        putByte(static_cast<uint8_t>(size));
    } else if (size <= std::numeric_limits<uint16_t>::max()) {
        putByte(kSize16);
        putScalar(static_cast<uint16_t>(size));
    } else if (size <= std::numeric_limits<uint32_t>::max()) {
        putByte(kSize32);
        putScalar(static_cast<uint32_t>(size));
    } else {
        throw std::length_error("a value of more than 2^32-1 elements cannot be encoded");
    }
}

size_t ByteReader::getSize() {
    const uint8_t first = getByte();
    if (first < kSize16) return first;
    if (first == kSize16) return getScalar<uint16_t>();
    return getScalar<uint32_t>();
}

}  // namespace engine
