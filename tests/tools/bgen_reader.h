// A reader of the BGEN files the programs write, for the tests: v1.2,
// layout 2, zlib-compressed (or uncompressed) probability data, biallelic
// diploid sites. It checks every length and count the file states against
// the bytes that are there, and refuses what it does not understand, so
// that a test reading a file through it also checks the file's layout.
#ifndef TESTS_TOOLS_BGEN_READER_H
#define TESTS_TOOLS_BGEN_READER_H

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bgen_reader {

// The probability data of one variant block, unpacked.
struct probabilities {
    std::uint32_t samples = 0;
    int minPloidy = 0, maxPloidy = 0;
    std::vector<std::uint8_t> ploidy;  // each sample's byte as stored (bit 7: missing)
    bool phased = false;
    int bits = 0;
    // Stored values, as many per sample as its ploidy: unphased P(AA) and
    // P(AB) (a haploid sample P(A)), phased the first allele's probability
    // on each haplotype; scaled to 2^bits - 1. Sample i's begin at at[i].
    std::vector<std::uint32_t> values;
    // The running total of the ploidies before each sample: ploidies 2, 1, 2 give 0, 2, 3.
    std::vector<std::size_t> at;

    // A missing sample still has a ploidy and its slots in values: 0x82 is a missing diploid.
    bool missing(std::size_t i) const { return ploidy[i] & 0x80; }
    int ploidyOf(std::size_t i) const { return ploidy[i] & 0x3F; }
    // Shifted in 64 bits because bits may be 32, where a 32-bit shift would be undefined; 8 bits
    // give 255, 32 give 4294967295.
    std::uint32_t max() const { return (std::uint32_t)((std::uint64_t(1) << bits) - 1); }
};

struct variant {
    std::uint64_t offset = 0, size = 0;  // the whole block's place in the file
    std::string id, rsid, chromosome;
    std::uint32_t position = 0;
    std::vector<std::string> alleles;
    // Counts the four bytes of D too when the data is compressed, so the zlib stream is C - 4
    // bytes long; an uncompressed block stores no D, and read sets it to C.
    std::uint32_t compressedLength = 0;  // C
    std::uint32_t packedLength = 0;      // D
    probabilities data;
};

struct file {
    std::uint32_t offset = 0, headerLength = 0, variantCount = 0, sampleCount = 0, flags = 0;
    std::string magic;
    std::vector<std::string> samples;
    std::vector<variant> variants;
};

namespace detail {

// Walks forward over bytes it does not own, which must outlive it. A read that would pass the end
// returns false and moves nothing, so calls chained with || stop at the first field that is cut
// short.
class cursor {
public:
    cursor(const unsigned char* b, std::size_t n) : p_(b), b_(b), e_(b + n) {}
    bool u8(std::uint32_t& v) { return take(1, v); }
    bool u16(std::uint32_t& v) { return take(2, v); }
    bool u32(std::uint32_t& v) { return take(4, v); }
    bool bytes(std::size_t n, std::string& s) {
        if ((std::size_t)(e_ - p_) < n) return false;
        s.assign((const char*)p_, n);
        p_ += n;
        return true;
    }
    bool skip(std::size_t n) {
        if ((std::size_t)(e_ - p_) < n) return false;
        p_ += n;
        return true;
    }
    std::size_t at() const { return (std::size_t)(p_ - b_); }
    std::size_t left() const { return (std::size_t)(e_ - p_); }
    const unsigned char* here() const { return p_; }

private:
    bool take(int n, std::uint32_t& v) {
        if (e_ - p_ < n) return false;
        v = 0;
        // Least significant byte first, whatever the machine's own order: A4 86 01 00 is 100004.
        for (int k = 0; k < n; k++) v |= (std::uint32_t)p_[k] << (8 * k);
        p_ += n;
        return true;
    }
    const unsigned char* p_;
    const unsigned char* b_;
    const unsigned char* e_;
};

}  // namespace detail

// Unpacks decompressed probability data; false with error set when it is
// not the data of a biallelic diploid site with exactly its bytes.
inline bool parseProbabilities(const unsigned char* data, std::size_t n, probabilities& out, std::string& error) {
    detail::cursor c(data, n);
    std::uint32_t samples, alleles, minPloidy, maxPloidy, phased, bits;
    if (!c.u32(samples) || !c.u16(alleles) || !c.u8(minPloidy) || !c.u8(maxPloidy))
        return error = "probability data shorter than its header", false;
    if (alleles != 2) return error = "probability data for " + std::to_string(alleles) + " alleles", false;
    out.samples = samples;
    out.minPloidy = (int)minPloidy;
    out.maxPloidy = (int)maxPloidy;
    if (c.left() < samples) return error = "probability data shorter than its ploidy bytes", false;
    out.ploidy.assign(c.here(), c.here() + samples);
    c.skip(samples);
    std::uint64_t count = 0;
    out.at.clear();
    for (std::uint8_t p : out.ploidy) {
        const int ploidy = p & 0x3F;
        // Bit 6 belongs to neither the ploidy nor the missing flag and must be clear: 0x82 passes,
        // 0x42 and 0x03 do not.
        if ((ploidy != 1 && ploidy != 2) || (p & 0x40))
            return error = "a sample's ploidy byte is " + std::to_string(p), false;
        if (ploidy < out.minPloidy || ploidy > out.maxPloidy) return error = "ploidy outside the stated range", false;
        out.at.push_back(count);
        count += ploidy;
    }
    if (!c.u8(phased) || !c.u8(bits)) return error = "probability data shorter than its header", false;
    if (phased > 1) return error = "phased flag " + std::to_string(phased), false;
    if (bits < 1 || bits > 32) return error = std::to_string(bits) + " bits per value", false;
    out.phased = phased == 1;
    out.bits = (int)bits;
    // Rounded up to whole bytes: three diploid samples at 5 bits are 30 bits, so 4 bytes. Any
    // other length is refused, which also keeps the loop below inside the buffer.
    const std::uint64_t bytes = (count * bits + 7) / 8;
    if (c.left() != bytes)
        return error = "probability values take " + std::to_string(c.left()) + " bytes, not " +
                       std::to_string(bytes), false;
    out.values.assign(count, 0);
    const unsigned char* v = c.here();
    for (std::uint64_t i = 0; i < count; i++) {
        std::uint64_t value = 0;
        // Values run across byte borders, low bit first. At 3 bits the bytes 07 0E hold 7, 0, 0,
        // 7: the last takes bits 9 to 11, which are bits 1 to 3 of 0E.
        for (std::uint32_t k = 0; k < bits; k++) {
            const std::uint64_t bit = i * bits + k;
            value |= (std::uint64_t)((v[bit / 8] >> (bit % 8)) & 1) << k;
        }
        out.values[i] = (std::uint32_t)value;
    }
    // The shift keeps just the unused high bits of the last byte. Without a remainder there is no
    // padding, and the first test also guards v[bytes - 1] when there are no samples.
    if ((count * bits) % 8 && (v[bytes - 1] >> ((count * bits) % 8)) != 0)
        return error = "padding bits are not zero", false;
    for (std::uint32_t i = 0; i < samples; i++) {
        // Held in 64 bits, since at 32 bits per value a + b could wrap and pass. A haploid sample
        // has no second value: the slot after its first is not its own.
        const std::uint64_t a = out.values[out.at[i]], b = out.ploidyOf(i) == 2 ? out.values[out.at[i] + 1] : 0;
        if (out.missing(i) && (a || b)) return error = "a missing sample has values", false;
        // Unphased, the third genotype is what the sum leaves, so it may not fall below zero.
        // Phased haplotypes are independent and may both be at the maximum.
        if (!out.phased && a + b > out.max()) return error = "a sample's values sum over 2^B - 1", false;
    }
    return true;
}

// Reads a whole file; false with error set on the first thing wrong.
inline bool read(const std::string& path, file& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot open " + path, false;
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    detail::cursor c(bytes.data(), bytes.size());
    if (!c.u32(out.offset) || !c.u32(out.headerLength) || !c.u32(out.variantCount) || !c.u32(out.sampleCount) ||
        !c.bytes(4, out.magic))
        return error = "file shorter than its header", false;
    if (out.magic != "bgen" && out.magic != std::string(4, '\0')) return error = "no bgen magic", false;
    // The 20 bytes are the length itself, two counts, magic and flags. A longer header has its
    // extra bytes between magic and flags, so they are skipped before flags is read; testing for
    // 20 first keeps the subtraction from wrapping.
    if (out.headerLength < 20 || !c.skip(out.headerLength - 20) || !c.u32(out.flags))
        return error = "bad header length", false;
    const std::uint32_t compression = out.flags & 3, layout = (out.flags >> 2) & 0xF;
    if (compression > 1 || layout != 2) return error = "flags other than zlib or none, layout 2", false;
    if (out.flags >> 31) {
        // The stated length includes its own field and the count: IDs S1 and ab3 give 4 + 4 + (2 +
        // 2) + (2 + 3) = 17.
        const std::size_t start = c.at();
        std::uint32_t length, count;
        if (!c.u32(length) || !c.u32(count)) return error = "file shorter than its sample block", false;
        if (count != out.sampleCount) return error = "sample block and header count different samples", false;
        for (std::uint32_t i = 0; i < count; i++) {
            std::uint32_t n;
            std::string id;
            if (!c.u16(n) || !c.bytes(n, id)) return error = "file shorter than its sample IDs", false;
            out.samples.push_back(id);
        }
        if (c.at() - start != length) return error = "sample block length is not its size", false;
    }
    // The offset does not count its own four bytes: a 20-byte header and a 17-byte sample block
    // give 37, with the cursor at 41. Added in 64 bits so that a huge offset cannot wrap.
    if ((std::uint64_t)out.offset + 4 != c.at())
        return error = "first variant block at " + std::to_string(out.offset + 4ull) + ", not at " +
                       std::to_string(c.at()), false;
    std::vector<unsigned char> packed;
    // Runs to the end of the bytes, not to the stated count, so trailing bytes are taken as
    // another block and must parse as one.
    while (c.left() > 0) {
        variant v;
        v.offset = c.at();
        std::uint32_t n, alleles;
        if (!c.u16(n) || !c.bytes(n, v.id) || !c.u16(n) || !c.bytes(n, v.rsid) || !c.u16(n) ||
            !c.bytes(n, v.chromosome) || !c.u32(v.position) || !c.u16(alleles))
            return error = "variant block cut short", false;
        for (std::uint32_t a = 0; a < alleles; a++) {
            std::string allele;
            if (!c.u32(n) || !c.bytes(n, allele)) return error = "variant block cut short", false;
            v.alleles.push_back(allele);
        }
        if (!c.u32(v.compressedLength)) return error = "variant block cut short", false;
        const unsigned char* data;
        std::size_t dataLength;
        if (compression == 1) {
            if (v.compressedLength < 4 || !c.u32(v.packedLength)) return error = "variant block cut short", false;
            dataLength = v.compressedLength - 4;
        } else {
            v.packedLength = v.compressedLength;
            dataLength = v.compressedLength;
        }
        data = c.here();
        if (!c.skip(dataLength)) return error = "variant block cut short", false;
        v.size = c.at() - v.offset;
        if (compression == 1) {
            packed.resize(v.packedLength);
            // Goes in as the room in packed and comes back as the bytes written, so too short a
            // stream shows as a smaller size and too long a one as an error code.
            uLongf size = v.packedLength;
            if (uncompress(packed.data(), &size, data, (uLong)dataLength) != Z_OK || size != v.packedLength)
                return error = "variant " + v.id + ": data does not decompress to D bytes", false;
            data = packed.data();
        }
        if (v.alleles.size() != 2) return error = "variant " + v.id + " is not biallelic", false;
        if (!parseProbabilities(data, v.packedLength, v.data, error))
            return error = "variant " + v.id + ": " + error, false;
        if (v.data.samples != out.sampleCount) return error = "variant " + v.id + ": sample count differs", false;
        // Added after the block has passed its checks; on a later fault out still holds the blocks
        // before it.
        out.variants.push_back(std::move(v));
    }
    if (out.variants.size() != out.variantCount)
        return error = std::to_string(out.variants.size()) + " variant blocks, header says " +
                       std::to_string(out.variantCount), false;
    return true;
}

}  // namespace bgen_reader

#endif
