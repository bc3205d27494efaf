#pragma once
// A loopback address of its own for each test (127.a.b.c), so that stand-ins
// can listen on the fixed ports of the protocols they play while other tests
// run at the same time.
#include <QRandomGenerator>

#include <string>

namespace test {

inline std::string uniqueLoopbackAddress() {
    const auto r = QRandomGenerator::global()->generate();
    return "127." + std::to_string(1 + r % 250) + "." + std::to_string((r >> 8) % 256) + "." +
           std::to_string(2 + (r >> 16) % 250);
}

}  // namespace test
