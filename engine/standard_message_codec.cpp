/*
 * Turns a value into the bytes of one message and back. Writing visits the value's variant and
 * emits a type byte, then its payload, calling itself for the elements of lists and maps. Reading
 * switches on that byte and mirrors the writer, so sizes, padding and payload must be taken in the
 * order they were put. Element counts are checked against the bytes left before memory is set
 * aside for them.
 */
#include "engine/standard_message_codec.h"

#include "engine/utf8.h"

#include <limits>
#include <string>
#include <type_traits>

namespace engine {
namespace {

void putType(ByteWriter& writer, ValueType type) { writer.putByte(static_cast<uint8_t>(type)); }

// The padding goes between the size and the elements, so its length depends on where the list
// starts in the message. Three int32 elements in a message of their own have the type at byte 0,
// the size at 1, padding at 2 and 3 and the elements from 4 to 15. An empty list is padded too,
// and getTypedList skips the same bytes.
template <class T>
void putTypedList(ByteWriter& writer, ValueType type, const std::vector<T>& elements) {
    putType(writer, type);
    writer.putSize(elements.size());
    if constexpr (sizeof(T) > 1) writer.alignTo(sizeof(T));
    writer.putBytes(elements.data(), elements.size() * sizeof(T));
}

template <class T>
std::vector<T> getTypedList(ByteReader& reader) {
    const size_t count = reader.getSize();
    if constexpr (sizeof(T) > 1) reader.alignTo(sizeof(T));
    // Dividing the remainder avoids multiplying an unchecked count, which could wrap around. With
    // 10 bytes left and int32 elements, 10 / 4 allows 2, so a count of 3 is refused before the
    // vector is allocated.
    if (count > reader.remaining() / sizeof(T)) {
        throw CodecError("a list of " + std::to_string(count) + " elements is longer than the message");
    }
    const auto bytes = reader.getBytes(count * sizeof(T));
    std::vector<T> elements(count);
    // Copied rather than viewed in place, because the padding aligns offsets in the message, not
    // addresses in memory. An empty vector's data may be null, which memcpy must not be given.
    if (count > 0) std::memcpy(elements.data(), bytes.data(), bytes.size());
    return elements;
}

// Each element of a list takes at least one byte and each map entry two, so a
// count beyond that is refused before anything is reserved for it.
void requireRoom(const ByteReader& reader, size_t count, size_t minimumBytesEach) {
    if (count > reader.remaining() / minimumBytesEach) {
        throw CodecError("a collection of " + std::to_string(count) + " elements is longer than the message");
    }
}

}  // namespace

// Built on first use, so other static objects can obtain it during their own initialisation. The
// codec holds no data, so one constant instance serves all callers.
const StandardMessageCodec& StandardMessageCodec::instance() {
    static const StandardMessageCodec codec;
    return codec;
}

std::vector<uint8_t> StandardMessageCodec::encodeMessage(const EncodableValue& value) const {
    ByteWriter writer;
    writeValue(writer, value);
    return writer.take();
}

EncodableValue StandardMessageCodec::decodeMessage(std::span<const uint8_t> message) const {
    ByteReader reader(message);
    EncodableValue value = readValue(reader);
    // readValue stops after one value, so leftover bytes have to be looked for here.
    if (!reader.atEnd()) throw CodecError(std::to_string(reader.remaining()) + " bytes after the value");
    return value;
}

void StandardMessageCodec::writeValue(ByteWriter& writer, const EncodableValue& value) const {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                putType(writer, ValueType::null);
            } else if constexpr (std::is_same_v<T, bool>) {
                putType(writer, v ? ValueType::trueValue : ValueType::falseValue);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                putType(writer, ValueType::int32);
                writer.putScalar(v);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                // An int64 that fits comes back from readValue as an int32: 5 takes the four-byte
                // form, 2147483648 the eight-byte one. Code that reads an integer has to accept
                // both widths.
                if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
                    putType(writer, ValueType::int32);
                    writer.putScalar(static_cast<int32_t>(v));
                } else {
                    putType(writer, ValueType::int64);
                    writer.putScalar(v);
                }
            } else if constexpr (std::is_same_v<T, double>) {
                putType(writer, ValueType::float64);
                // Unlike the integers, a double is padded: with its type at byte 0 the value
                // starts at 8. The reader has to align at the same point.
                writer.alignTo(sizeof(double));
                writer.putScalar(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                putType(writer, ValueType::string);
                writer.putSize(v.size());
                writer.putBytes(v.data(), v.size());
            } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
                putTypedList(writer, ValueType::uint8List, v);
            } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
                putTypedList(writer, ValueType::int32List, v);
            } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
                putTypedList(writer, ValueType::int64List, v);
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                putTypedList(writer, ValueType::float64List, v);
            } else if constexpr (std::is_same_v<T, std::vector<float>>) {
                putTypedList(writer, ValueType::float32List, v);
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                putType(writer, ValueType::list);
                writer.putSize(v.size());
                for (const auto& element : v) writeValue(writer, element);
            } else {
                // The last branch takes whatever type is left, so this stops one newly added to
                // the variant from being written as a map.
                static_assert(std::is_same_v<T, EncodableMap>);
                putType(writer, ValueType::map);
                writer.putSize(v.size());
                for (const auto& [key, element] : v) {
                    writeValue(writer, key);
                    writeValue(writer, element);
                }
            }
        },
        value.variant());
}

EncodableValue StandardMessageCodec::readValue(ByteReader& reader, int depth) const {
    // The outermost value has depth 0, so a value at depth 256 is still read and one at 257 is
    // refused.
    if (depth > kMaxNesting) throw CodecError("values nested deeper than " + std::to_string(kMaxNesting));
    const size_t at = reader.position();
    const uint8_t type = reader.getByte();
    switch (static_cast<ValueType>(type)) {
        case ValueType::null:
            return EncodableValue();
        case ValueType::trueValue:
            return EncodableValue(true);
        case ValueType::falseValue:
            return EncodableValue(false);
        case ValueType::int32:
            return EncodableValue(reader.getScalar<int32_t>());
        case ValueType::int64:
            return EncodableValue(reader.getScalar<int64_t>());
        case ValueType::float64:
            reader.alignTo(sizeof(double));
            return EncodableValue(reader.getScalar<double>());
        case ValueType::string: {
            const size_t size = reader.getSize();
            const auto bytes = reader.getBytes(size);
            std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (!isValidUtf8(text)) throw CodecError("string at byte " + std::to_string(at) + " is not UTF-8");
            return EncodableValue(std::move(text));
        }
        case ValueType::uint8List:
            return EncodableValue(getTypedList<uint8_t>(reader));
        case ValueType::int32List:
            return EncodableValue(getTypedList<int32_t>(reader));
        case ValueType::int64List:
            return EncodableValue(getTypedList<int64_t>(reader));
        case ValueType::float64List:
            return EncodableValue(getTypedList<double>(reader));
        case ValueType::float32List:
            return EncodableValue(getTypedList<float>(reader));
        case ValueType::list: {
            const size_t count = reader.getSize();
            requireRoom(reader, count, 1);
            EncodableList list;
            list.reserve(count);
            for (size_t i = 0; i < count; ++i) list.push_back(readValue(reader, depth + 1));
            return EncodableValue(std::move(list));
        }
        case ValueType::map: {
            const size_t count = reader.getSize();
            requireRoom(reader, count, 2);
            EncodableMap map;
            map.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                // Read in two statements, because function arguments have no fixed order of
                // evaluation and the key's bytes come first. Entries are appended as they come, so
                // repeated keys are not merged here.
                EncodableValue key = readValue(reader, depth + 1);
                EncodableValue element = readValue(reader, depth + 1);
                map.emplace_back(std::move(key), std::move(element));
            }
            return EncodableValue(std::move(map));
        }
    }
    // Reached by a type byte that no case names, such as 5 or 15.
    throw CodecError("unknown type " + std::to_string(type) + " at byte " + std::to_string(at));
}

}  // namespace engine
