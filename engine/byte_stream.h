#pragma once
// Little-endian byte writing and bounds-checked reading for the standard
// encoding. Alignment is measured from the start of the message.
#include "engine/codec_error.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace engine {

static_assert(std::endian::native == std::endian::little, "the encoding is little-endian, as are our targets");

class ByteWriter {
public:
    void putByte(uint8_t byte) { _bytes.push_back(byte); }
    void putBytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        _bytes.insert(_bytes.end(), p, p + size);
    }
    template <class T>
    void putScalar(T value) {
        putBytes(&value, sizeof value);
    }
    // Pads with zeros up to the next multiple of `alignment`.
    void alignTo(size_t alignment) {
        while (_bytes.size() % alignment != 0) _bytes.push_back(0);
    }
    // One byte below 254, else 254 and a uint16, else 255 and a uint32.
    void putSize(size_t size);

    std::vector<uint8_t> take() { return std::move(_bytes); }

private:
    std::vector<uint8_t> _bytes;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : _bytes(bytes) {}

    size_t position() const { return _position; }
    size_t remaining() const { return _bytes.size() - _position; }
    bool atEnd() const { return remaining() == 0; }

    uint8_t getByte() { return getBytes(1)[0]; }
    std::span<const uint8_t> getBytes(size_t size) {
        require(size);
        auto span = _bytes.subspan(_position, size);
        _position += size;
        return span;
    }
    template <class T>
    T getScalar() {
        T value;
        std::memcpy(&value, getBytes(sizeof value).data(), sizeof value);
        return value;
    }
    void alignTo(size_t alignment) {
        const size_t padding = (alignment - _position % alignment) % alignment;
        getBytes(padding);
    }
    size_t getSize();

private:
    void require(size_t size) const {
        if (size > remaining()) throw CodecError("truncated at byte " + std::to_string(_position));
    }

    std::span<const uint8_t> _bytes;
    size_t _position = 0;
};

}  // namespace engine
