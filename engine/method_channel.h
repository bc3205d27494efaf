#pragma once
// A named channel of method calls in the standard method encoding. Both sides
// use it: the application calls methods, the host (or a plug-in) handles them.
#include "engine/binary_messenger.h"
#include "engine/method_result.h"
#include "engine/platform_exception.h"
#include "engine/standard_method_codec.h"

#include "base/async/future.h"

#include <stdexcept>
#include <string>

namespace engine {

// The other side's handler dropped the call without answering it.
class UnansweredCallException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sends `call` on `channel` and yields the reply's value. The future fails with
// PlatformException when the other side answered an error, with
// MissingPluginException when it answered "not implemented" (or has no
// handler), with CodecError when the reply is malformed, and with
// UnansweredCallException when the handler never answered.
base::Future<EncodableValue> invokeChannelMethod(BinaryMessenger& messenger, const std::string& channel,
                                                 const StandardMethodCodec& codec, const MethodCall& call);

class MethodChannel {
public:
    MethodChannel(BinaryMessenger& messenger, std::string name,
                  const StandardMethodCodec& codec = StandardMethodCodec::instance());
    // Removes the handler this channel installed, so no call reaches a released channel.
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const std::string& name() const { return _name; }

    base::Future<EncodableValue> invokeMethod(const std::string& method,
                                              const EncodableValue& arguments = EncodableValue()) const;

    // Handles the other side's calls; an empty handler removes it. A call whose
    // bytes cannot be decoded is answered with the error "malformed_call".
    void setMethodCallHandler(MethodCallHandler handler);

private:
    BinaryMessenger& _messenger;
    std::string _name;
    const StandardMethodCodec& _codec;
    bool _hasHandler = false;
};

}  // namespace engine
