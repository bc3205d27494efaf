#pragma once
// The host's storage-directory channel over the platform channel
// "com.lumvale.storage/lifecycle".
#include "app/storage/lifecycle/storage_lifecycle_host.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"

namespace lumvale {

class ChannelStorageLifecycleHost : public StorageLifecycleHost {
public:
    static constexpr char kChannelName[] = "com.lumvale.storage/lifecycle";

    explicit ChannelStorageLifecycleHost(engine::BinaryMessenger& messenger);

    // An error answer, an undecodable reply and a reply that is neither a text
    // nor null are StorageHostAnswerError; "not implemented" and a dropped call
    // keep their own errors.
    base::Future<std::optional<std::string>> installationPath() override;
    base::Future<void> clearPlatformResidue() override;

private:
    base::Future<engine::EncodableValue> _call(std::string method) const;

    engine::MethodChannel _channel;
};

}  // namespace lumvale
