#pragma once
// Hosts the ping facilities must take or refuse as their target: four dotted decimal
// parts only, whatever the platform's own parser would also accept.
#include <gtest/gtest.h>

#include <string>

namespace test {

struct Ipv4LiteralRow {
    const char* name;
    std::string host;
    bool accepted;
};

inline auto ipv4LiteralRows() {
    return testing::Values(
        Ipv4LiteralRow{"Dotted", "10.0.0.1", true}, Ipv4LiteralRow{"Zeros", "0.0.0.0", true},
        Ipv4LiteralRow{"Broadcast", "255.255.255.255", true}, Ipv4LiteralRow{"TrailingBlank", "10.0.0.1 ", false},
        Ipv4LiteralRow{"LeadingZero", "010.0.0.1", false}, Ipv4LiteralRow{"ThreeParts", "10.0.1", false},
        Ipv4LiteralRow{"FiveParts", "10.0.0.1.1", false}, Ipv4LiteralRow{"PartTooLarge", "10.0.0.256", false},
        Ipv4LiteralRow{"EmptyPart", "10..0.1", false}, Ipv4LiteralRow{"Ipv6", "::1", false},
        Ipv4LiteralRow{"HostName", "gateway.example", false}, Ipv4LiteralRow{"ShellText", "10.0.0.1;reboot", false},
        Ipv4LiteralRow{"Option", "-f", false}, Ipv4LiteralRow{"EmbeddedNul", std::string("10.0.0.1\0x", 10), false},
        Ipv4LiteralRow{"Empty", "", false});
}

inline std::string ipv4LiteralRowName(const testing::TestParamInfo<Ipv4LiteralRow>& info) { return info.param.name; }

}  // namespace test
