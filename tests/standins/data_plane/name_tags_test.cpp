#include "standins/data_plane/child_process.h"
#include "tests/support/built_programs.h"

#include <gtest/gtest.h>

#include <string>

namespace test {
namespace {

struct NameCase {
    const char* row;
    const char* name;
    const char* told;
};
void PrintTo(const NameCase& name, std::ostream* out) { *out << name.row; }

class DataPlaneNameTags : public ::testing::TestWithParam<NameCase> {};

// Whose a name of the machine is, as the data-plane stand-in program tells the leftover check: a
// run's namespace, interface (an engine's) or socket gives that run's tag; a name of the data
// plane's form that names no run "none"; any other name "other".
TEST_P(DataPlaneNameTags, AreTheProgramsWord) {
    const lumvale::standin::CommandResult told =
        lumvale::standin::runCommand({dataPlaneStandin().toStdString(), "--tag-of", "--", GetParam().name});
    EXPECT_EQ(told.output, std::string(GetParam().told) + "\n");
    EXPECT_EQ(told.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DataPlaneNameTags,
    ::testing::Values(NameCase{"ClientNamespace", "lvdp-c-0a1b2c", "0a1b2c"},
                      NameCase{"RelayNamespace", "lvdp-r-0a1b2c", "0a1b2c"},
                      NameCase{"DeviceNamespace", "lvdp-d-0a1b2c", "0a1b2c"},
                      NameCase{"ClientInterface", "lvdpc0a1b2c0", "0a1b2c"},
                      NameCase{"UnderlayInterface", "lvdpu0a1b2c12", "0a1b2c"},
                      NameCase{"EngineSocket", "lvdpd0a1b2c3.sock", "0a1b2c"},
                      NameCase{"NamespaceOfNoRole", "lvdp-x-0a1b2c", "none"},
                      NameCase{"InterfaceOfNoRole", "lvdpr0a1b2c0", "none"},
                      NameCase{"InterfaceWithoutCounter", "lvdpc0a1b2c", "none"},
                      NameCase{"SocketOfANamespace", "lvdp-c-0a1b2c.sock", "none"},
                      NameCase{"CapitalTag", "lvdp-c-0A1B2C", "none"},
                      NameCase{"ShortTag", "lvdp-c-0a1b2", "none"},
                      NameCase{"LongTag", "lvdp-c-0a1b2c3", "none"},
                      NameCase{"Stray", "lvdp-stray", "none"},
                      NameCase{"NotTheDataPlanes", "eth0", "other"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.row); });

}  // namespace
}  // namespace test
