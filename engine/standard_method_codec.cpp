/*
 * Frames method calls and their replies as runs of values that the message codec writes back to
 * back in one buffer. No field is labelled, so both directions depend on the fixed order of the
 * fields, and the decoders check that the buffer is used up. The first byte of a reply tells
 * success from error; decoding returns the result of the one and throws for the other.
 */
#include "engine/standard_method_codec.h"

namespace engine {
namespace {

constexpr uint8_t kSuccess = 0;
constexpr uint8_t kError = 1;

void requireEnd(const ByteReader& reader, const char* what) {
    if (!reader.atEnd()) throw CodecError(std::to_string(reader.remaining()) + " bytes after the " + what);
}

// A string or null; anything else is malformed.
std::optional<std::string> readOptionalString(const EncodableValue& value, const char* what) {
    if (value.isNull()) return std::nullopt;
    if (const auto* text = value.getIf<std::string>()) return *text;
    throw CodecError(std::string("the error envelope's ") + what + " is neither a string nor null");
}

}  // namespace

const StandardMethodCodec& StandardMethodCodec::instance() {
    static const StandardMethodCodec codec;
    return codec;
}

// Both values share one writer because padding counts from the start of the whole message. For the
// method "ab" the name takes bytes 0 to 3, and a double argument has its type at 4 and its value
// at 8; encoded apart and appended, that value would land at 12.
std::vector<uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall& call) const {
    ByteWriter writer;
    _messages.writeValue(writer, EncodableValue(call.method));
    _messages.writeValue(writer, call.arguments);
    return writer.take();
}

MethodCall StandardMethodCodec::decodeMethodCall(std::span<const uint8_t> message) const {
    ByteReader reader(message);
    EncodableValue name = _messages.readValue(reader);
    const auto* method = name.getIf<std::string>();
    if (method == nullptr) throw CodecError("the method name is not a string");
    EncodableValue arguments = _messages.readValue(reader);
    requireEnd(reader, "method call");
    return MethodCall{*method, std::move(arguments)};
}

std::vector<uint8_t> StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result) const {
    ByteWriter writer;
    writer.putByte(kSuccess);
    _messages.writeValue(writer, result);
    return writer.take();
}

std::vector<uint8_t> StandardMethodCodec::encodeErrorEnvelope(const std::string& code,
                                                              const std::optional<std::string>& message,
                                                              const EncodableValue& details) const {
    ByteWriter writer;
    writer.putByte(kError);
    _messages.writeValue(writer, EncodableValue(code));
    // An absent message still takes its place as a null, since the details after it are found only
    // by position.
    _messages.writeValue(writer, message ? EncodableValue(*message) : EncodableValue());
    _messages.writeValue(writer, details);
    return writer.take();
}

EncodableValue StandardMethodCodec::decodeEnvelope(std::span<const uint8_t> envelope) const {
    ByteReader reader(envelope);
    if (reader.atEnd()) throw CodecError("an empty envelope");
    const uint8_t kind = reader.getByte();
    if (kind == kSuccess) {
        EncodableValue result = _messages.readValue(reader);
        requireEnd(reader, "success envelope");
        return result;
    }
    if (kind != kError) throw CodecError("unknown envelope kind " + std::to_string(kind));

    const EncodableValue code = _messages.readValue(reader);
    const auto* codeText = code.getIf<std::string>();
    if (codeText == nullptr) throw CodecError("the error envelope's code is not a string");
    std::optional<std::string> message = readOptionalString(_messages.readValue(reader), "message");
    EncodableValue details = _messages.readValue(reader);
    std::optional<std::string> stacktrace;
    // Bytes left after the details can only be the stack trace. encodeErrorEnvelope writes none,
    // so its envelopes skip this step.
    if (!reader.atEnd()) stacktrace = readOptionalString(_messages.readValue(reader), "stack trace");
    requireEnd(reader, "error envelope");
    // A well-formed error envelope never returns a value: it reaches the caller as a
    // PlatformException, distinct from the CodecError for malformed bytes.
    throw PlatformException(*codeText, std::move(message), std::move(details), std::move(stacktrace));
}

}  // namespace engine
