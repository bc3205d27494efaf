#pragma once
// How far one engine stream may read ahead of the UI loop: the messages read
// off the stream and not yet handled stay within kMaxMessages and kMaxBytes
// (one message always fits, whatever its size). At the bound the stream stops
// reading until the UI loop has handled what waits; the engine's further
// messages then wait in the stream's flow control on its side. Nothing is
// dropped and the order stays: the stream carries acknowledgements and peer
// events that each matter. Not thread-safe: its owner serialises the calls.
#include <cstddef>

namespace lumvale {

class StreamReadWindow {
public:
    static constexpr std::size_t kMaxMessages = 64;
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;

    // A message of `bytes` was read; answers whether the next read may start now.
    bool read(std::size_t bytes) {
        ++_messages;
        _bytes += bytes;
        _paused = _messages >= kMaxMessages || _bytes >= kMaxBytes;
        return !_paused;
    }
    // A message of `bytes` was handled; answers whether a stopped stream reads again.
    bool handled(std::size_t bytes) {
        --_messages;
        _bytes -= bytes;
        if (!_paused || _messages >= kMaxMessages || _bytes >= kMaxBytes) return false;
        _paused = false;
        return true;
    }

private:
    std::size_t _messages = 0;
    std::size_t _bytes = 0;
    bool _paused = false;
};

}  // namespace lumvale
