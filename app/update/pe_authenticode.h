#pragma once
// Reading what an Authenticode check needs out of a PE image (an .exe), with
// every offset and length checked against the file: the byte ranges that the
// image digest covers, the embedded PKCS#7 signature, and the digest that the
// signature's content (SpcIndirectDataContent) states. Free of Qt and of any
// crypto library, so that arbitrary bytes can be fed to it on their own.
//
// Thread rule: none of its own; the byte source decides. Not guaranteed: that the
// signature is valid (the crypto side checks that); images whose certificate
// table is not at the end of the file are refused, as signing tools never write them.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

// The image is not a PE file, or its signature is missing or malformed.
class PeFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Random access to the image's bytes.
class PeByteSource {
public:
    virtual ~PeByteSource() = default;
    virtual std::int64_t size() const = 0;
    // Up to `length` bytes from `offset`; fewer only past the end.
    virtual std::string read(std::int64_t offset, std::size_t length) const = 0;
};

class MemoryPeSource final : public PeByteSource {
public:
    explicit MemoryPeSource(std::string_view bytes) : _bytes(bytes) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(_bytes.size()); }
    std::string read(std::int64_t offset, std::size_t length) const override;

private:
    std::string_view _bytes;
};

struct PeByteRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

struct PeSignatureLayout {
    // What the image digest covers: everything but the checksum, the certificate
    // table's directory entry and the table itself.
    std::vector<PeByteRange> digestedRanges;
    // The DER of the first PKCS#7 signed-data certificate of the table.
    std::string pkcs7;
};

// Throws PeFormatError, "The installer is not signed" when there is no certificate table.
PeSignatureLayout readPeSignature(const PeByteSource& image);

// Feeds the digested ranges in order, in blocks.
void forEachDigestedBlock(const PeByteSource& image, const PeSignatureLayout& layout,
                          const std::function<void(std::string_view)>& block);

struct SpcIndirectData {
    std::string digestAlgorithm;  // dotted object identifier
    std::string digest;
    // The content's value bytes (without its outer tag and length): what the
    // signature's message digest covers.
    std::string_view signedBytes;
};

// Reads the DER of an SpcIndirectDataContent that states a PE image digest. Throws PeFormatError.
SpcIndirectData readSpcIndirectData(std::string_view der);

}  // namespace lumvale
