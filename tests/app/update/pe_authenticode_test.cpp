// What the signature check reads out of a PE image refuses images that are
// malformed or whose certificate table is not where signing tools put it.
#include "app/update/pe_authenticode.h"

#include "tests/app/update/installer_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace lumvale;

namespace {

// Damages a correctly signed image in one way per case and expects readPeSignature to throw a
// PeFormatError that names the reason. Each case pairs a change made in place with a fragment of
// the expected message. The test first reads the untouched copy without an error, so that the
// later refusal can come only from the change.
struct MalformedCase {
    const char* name;
    std::function<void(std::string&)> change;
    const char* message;
};

// Stores the value lowest byte first, as PE fields are: 0x7FFFFFF0 becomes F0 FF FF 7F. The image
// must hold four bytes from that offset on.
void setLittle32(std::string& image, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The field at 0x3C gives the offset of the PE header, so the second case points far past the end.
// The last case keeps 40 bytes and so ends before that field, which starts at byte 60.
const MalformedCase kMalformed[] = {
    {"NotAnExecutable", [](std::string& image) { image[0] = 'X'; }, "no DOS signature"},
    {"PeHeaderBeyondTheEnd", [](std::string& image) { setLittle32(image, 0x3C, 0x7FFFFFF0); }, "outside the file"},
    {"BytesAfterTheCertificateTable", [](std::string& image) { image += std::string(8, '\0'); },
     "not at the end of the file"},
    {"CutInsideTheCertificateTable", [](std::string& image) { image.resize(image.size() - 100); },
     "not at the end of the file"},
    {"TooShortForAHeader", [](std::string& image) { image.resize(40); }, "outside the file"},
};

class MalformedImage : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedImage, IsRefusedWithAReason) {
    const QByteArray signedImage = update_test::fixtureBytes("publisher");
    std::string image(signedImage.constData(), static_cast<std::size_t>(signedImage.size()));
    ASSERT_NO_THROW(readPeSignature(MemoryPeSource(image)));
    GetParam().change(image);
    try {
        readPeSignature(MemoryPeSource(image));
        ADD_FAILURE() << "read without an error";
    } catch (const PeFormatError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Images, MalformedImage, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
