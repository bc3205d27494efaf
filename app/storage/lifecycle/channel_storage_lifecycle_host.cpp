/*
 * Requests to the host go through `_call`, which waits for the reply and rethrows a platform error
 * or an undecodable reply as StorageHostAnswerError, naming the method that was asked. Each public
 * method then judges the decoded value for itself.
 */
#include "app/storage/lifecycle/channel_storage_lifecycle_host.h"

#include "engine/codec_error.h"
#include "engine/platform_exception.h"

namespace lumvale {

ChannelStorageLifecycleHost::ChannelStorageLifecycleHost(engine::BinaryMessenger& messenger)
    : _channel(messenger, kChannelName) {}

base::Future<engine::EncodableValue> ChannelStorageLifecycleHost::_call(std::string method) const {
    try {
        // The reply must be awaited inside the try: a future returned unawaited would fail after
        // these handlers are gone.
        co_return co_await _channel.invokeMethod(method);
    } catch (const engine::PlatformException& error) {
        throw StorageHostAnswerError(method + " answered " + error.code() + ": " + error.message().value_or(""));
    } catch (const engine::CodecError& error) {
        throw StorageHostAnswerError(method + " answered something undecodable: " + error.what());
    }
}

base::Future<std::optional<std::string>> ChannelStorageLifecycleHost::installationPath() {
    const engine::EncodableValue answer = co_await _call("installationPath");
    if (answer.isNull()) co_return std::nullopt;
    if (const auto* text = answer.getIf<std::string>()) co_return *text;
    throw StorageHostAnswerError("installationPath answered a value that is not a text");
}

// The reply's value is ignored; completing without an error is enough.
base::Future<void> ChannelStorageLifecycleHost::clearPlatformResidue() { co_await _call("clearPlatformResidue"); }

}  // namespace lumvale
