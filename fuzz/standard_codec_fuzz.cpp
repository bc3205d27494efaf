// The channel decoders on arbitrary bytes: a decode error is the only allowed
// failure, and whatever decodes encodes again to bytes that decode the same.
#include "engine/standard_message_codec.h"
#include "engine/standard_method_codec.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const auto& messages = engine::StandardMessageCodec::instance();
    const auto& methods = engine::StandardMethodCodec::instance();
    try {
        const auto encoded = messages.encodeMessage(messages.decodeMessage(bytes));
        if (messages.encodeMessage(messages.decodeMessage(encoded)) != encoded) __builtin_trap();
    } catch (const engine::CodecError&) {
    }
    try {
        const engine::MethodCall call = methods.decodeMethodCall(bytes);
        const auto encoded = methods.encodeMethodCall(call);
        if (methods.decodeMethodCall(encoded).method != call.method) __builtin_trap();
    } catch (const engine::CodecError&) {
    }
    try {
        methods.decodeEnvelope(bytes);
    } catch (const engine::CodecError&) {
    } catch (const engine::PlatformException&) {
    }
    return 0;
}
