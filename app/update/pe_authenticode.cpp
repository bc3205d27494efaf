/*
 * Finds the signature in a PE image and the bytes it covers. readPeSignature walks the headers to
 * the certificate table and returns the PKCS#7 bytes with three ranges to digest;
 * forEachDigestedBlock streams those ranges, and readSpcIndirectData takes the stated digest out
 * of the signed content. Offsets and lengths come from the file itself, so image reads go through
 * readExactly and DER elements through readDer, which check them against the data first. Bad input
 * ends in PeFormatError.
 */
#include "app/update/pe_authenticode.h"

#include <algorithm>
#include <optional>

namespace lumvale {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// Counted from zero, so the entry lies 4 * 8 = 32 bytes into the directories.
constexpr std::uint32_t kSecurityDirectory = 4;
constexpr std::uint16_t kCertificateRevision2 = 0x0200;
constexpr std::uint16_t kPkcsSignedData = 0x0002;
constexpr const char* kPeImageDataOid = "1.3.6.1.4.1.311.2.1.15";

[[noreturn]] void malformed(const std::string& what) { throw PeFormatError("Malformed PE image: " + what); }

// Exactly `length` bytes at `offset`, or a format error.
std::string readExactly(const PeByteSource& image, std::int64_t offset, std::size_t length, const char* what) {
    // Subtracts instead of adding, so a large offset cannot overflow. With a size of 100 and
    // offset 90, length 10 passes and 11 fails.
    if (offset < 0 || offset > image.size() || static_cast<std::int64_t>(length) > image.size() - offset) {
        malformed(std::string(what) + " lies outside the file");
    }
    std::string bytes = image.read(offset, length);
    // A source may return fewer bytes than asked for, even within its stated size.
    if (bytes.size() != length) malformed(std::string(what) + " lies outside the file");
    return bytes;
}

// Lowest byte first: 0B 02 with width 2 gives 0x020B. The caller keeps at + width within bytes,
// and width at most 4.
std::uint32_t little(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// A minimal DER reader: one element at a time, definite lengths only.
struct Der {
    unsigned char tag = 0;
    // A view into the parsed buffer, which must outlive it.
    std::string_view value;
    std::string_view whole;
};

// Takes one element off the front of input; on failure input is left as it was.
std::optional<Der> readDer(std::string_view& input) {
    if (input.size() < 2) return std::nullopt;
    const auto tag = static_cast<unsigned char>(input[0]);
    if ((tag & 0x1F) == 0x1F) return std::nullopt;  // multi-byte tags never occur here
    std::size_t at = 1;
    std::size_t length = static_cast<unsigned char>(input[at++]);
    // A first byte with the high bit set counts the length bytes that follow: 82 01 00 gives 256.
    // A count of 0 would be the indefinite form.
    if (length & 0x80) {
        const std::size_t octets = length & 0x7F;
        if (octets == 0 || octets > 4 || input.size() < at + octets) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | static_cast<unsigned char>(input[at++]);
    }
    // Compared with what is left, so a huge length cannot wrap around in a sum.
    if (length > input.size() - at) return std::nullopt;
    Der element{tag, input.substr(at, length), input.substr(0, at + length)};
    input.remove_prefix(at + length);
    return element;
}

// Consumes the element, so repeated calls on one view walk through siblings in order.
Der expect(std::string_view& input, unsigned char tag, const char* what) {
    const std::optional<Der> element = readDer(input);
    if (!element || element->tag != tag) throw PeFormatError(std::string("Malformed signed content: ") + what);
    return *element;
}

// Each byte adds 7 bits to the current number, and a set high bit says that more follow. 2A 86 48
// gives 42, read as 1.2, then 6 * 128 + 72 = 840: "1.2.840".
std::string dottedOid(std::string_view value) {
    if (value.empty()) throw PeFormatError("Malformed signed content: empty object identifier");
    std::string text;
    std::uint64_t arc = 0;
    bool first = true;
    for (const char byte : value) {
        const auto c = static_cast<unsigned char>(byte);
        // Tested before the shift, which would otherwise push set bits out of the 64.
        if (arc > (UINT64_MAX >> 7)) throw PeFormatError("Malformed signed content: object identifier too long");
        arc = (arc << 7) | (c & 0x7F);
        if (c & 0x80) continue;
        if (first) {
            // The first number packs two as top * 40 + second. The second may pass 39 only under
            // top 2, so 120 gives 2.40.
            const std::uint64_t top = arc < 40 ? 0 : arc < 80 ? 1 : 2;
            text = std::to_string(top) + "." + std::to_string(arc - top * 40);
            first = false;
        } else {
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal + a temporary string.
            text += '.';
            text += std::to_string(arc);
        }
        arc = 0;
    }
    // A high bit on the last byte means the final number never ended and was not written to text.
    if (static_cast<unsigned char>(value.back()) & 0x80) {
        throw PeFormatError("Malformed signed content: truncated object identifier");
    }
    return text;
}

}  // namespace

std::string MemoryPeSource::read(std::int64_t offset, std::size_t length) const {
    // substr throws for an offset past the end, so that case returns empty here. A length past the
    // end is cut, and readExactly notices the short result.
    if (offset < 0 || offset >= size()) return {};
    return std::string(_bytes.substr(static_cast<std::size_t>(offset), length));
}

PeSignatureLayout readPeSignature(const PeByteSource& image) {
    const std::string dos = readExactly(image, 0, 64, "the DOS header");
    if (dos[0] != 'M' || dos[1] != 'Z') malformed("no DOS signature");
    // Widened to 64 bits, so any 32-bit offset stays positive and the sums below cannot overflow.
    const std::int64_t peOffset = little(dos, 0x3C, 4);
    const std::string coff = readExactly(image, peOffset, 24, "the PE header");
    if (coff.compare(0, 4, std::string("PE\0\0", 4)) != 0) malformed("no PE signature");
    // The 24 bytes are the 4-byte signature and the 20-byte COFF header, whose optional header
    // size is at 4 + 16 = 20.
    const std::uint32_t optionalSize = little(coff, 20, 2);
    const std::int64_t optional = peOffset + 24;
    const std::string header = readExactly(image, optional, optionalSize, "the optional header");
    if (optionalSize < 2) malformed("no optional header");
    const std::uint32_t magic = little(header, 0, 2);
    if (magic != kPe32Magic && magic != kPe32PlusMagic) malformed("unknown optional header");
    // PE32+ widens four stack and heap sizes from 4 to 8 bytes, which moves the count by 16. The
    // checksum comes before them and stays at 64.
    const std::size_t countAt = magic == kPe32Magic ? 92 : 108;
    const std::size_t checksumAt = 64;
    if (header.size() < countAt + 4) malformed("optional header too short");
    const std::uint32_t directories = little(header, countAt, 4);
    // 128 for PE32 and 144 for PE32+.
    const std::size_t entryAt = countAt + 4 + kSecurityDirectory * 8;
    if (directories <= kSecurityDirectory || header.size() < entryAt + 8) {
        throw PeFormatError("The installer is not signed");
    }
    const std::int64_t tableOffset = little(header, entryAt, 4);
    const std::int64_t tableSize = little(header, entryAt + 4, 4);
    if (tableOffset == 0 && tableSize == 0) throw PeFormatError("The installer is not signed");
    const std::int64_t entryEnd = optional + static_cast<std::int64_t>(entryAt) + 8;
    // Starting after the entry keeps the last digested range from having a negative length; 8
    // bytes are the least that hold a certificate header.
    if (tableOffset < entryEnd || tableSize < 8 || tableOffset % 8 != 0) malformed("bad certificate table");
    // Bytes after the table would be outside the digest, so in a file of 1000 bytes a table at 800
    // must be 200 long.
    if (tableOffset > image.size() || tableSize != image.size() - tableOffset) {
        malformed("the certificate table is not at the end of the file");
    }

    PeSignatureLayout layout;
    const std::int64_t checksum = optional + static_cast<std::int64_t>(checksumAt);
    const std::int64_t entry = optional + static_cast<std::int64_t>(entryAt);
    // Leaves out the checksum, the directory entry and the table, which signing itself changes.
    // For PE32 with optional at 152 and the table at 4096, the ranges are 0 to 216, 220 to 280 and
    // 288 to 4096.
    layout.digestedRanges = {{0, checksum}, {checksum + 4, entry - checksum - 4}, {entry + 8, tableOffset - entry - 8}};

    const std::string certificateHeader = readExactly(image, tableOffset, 8, "the certificate table");
    // Counts its own 8 header bytes, hence the subtraction below.
    const std::int64_t length = little(certificateHeader, 0, 4);
    if (length < 8 || length > tableSize) malformed("bad certificate length");
    if (little(certificateHeader, 4, 2) != kCertificateRevision2 || little(certificateHeader, 6, 2) != kPkcsSignedData) {
        malformed("the first certificate is not a PKCS#7 signature");
    }
    layout.pkcs7 = readExactly(image, tableOffset + 8, static_cast<std::size_t>(length - 8), "the signature");
    return layout;
}

void forEachDigestedBlock(const PeByteSource& image, const PeSignatureLayout& layout,
                          const std::function<void(std::string_view)>& block) {
    // The order of the ranges matters, as the digest covers them joined together.
    for (const PeByteRange& range : layout.digestedRanges) {
        for (std::int64_t done = 0; done < range.length;) {
            // A range of 150000 bytes arrives as blocks of 65536, 65536 and 18928, so the whole
            // image is never in memory.
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kBlockBytes, range.length - done));
            const std::string bytes = readExactly(image, range.offset + done, want, "a digested range");
            block(bytes);
            done += static_cast<std::int64_t>(want);
        }
    }
}

SpcIndirectData readSpcIndirectData(std::string_view der) {
    std::string_view input = der;
    const Der content = expect(input, 0x30, "no content sequence");
    // Each nested view advances on its own: the content holds the image data and then the digest
    // info, which holds the algorithm and then the digest.
    std::string_view fields = content.value;
    Der data = expect(fields, 0x30, "no image data");
    std::string_view dataFields = data.value;
    if (dottedOid(expect(dataFields, 0x06, "no image data type").value) != kPeImageDataOid) {
        throw PeFormatError("The signature does not cover a PE image");
    }
    Der digestInfo = expect(fields, 0x30, "no digest");
    std::string_view digestFields = digestInfo.value;
    Der algorithm = expect(digestFields, 0x30, "no digest algorithm");
    std::string_view algorithmFields = algorithm.value;
    SpcIndirectData result;
    result.digestAlgorithm = dottedOid(expect(algorithmFields, 0x06, "no digest algorithm identifier").value);
    result.digest = std::string(expect(digestFields, 0x04, "no digest value").value);
    // The value without the outer header: for 30 05 and five bytes, just those five.
    result.signedBytes = content.value;
    return result;
}

}  // namespace lumvale
