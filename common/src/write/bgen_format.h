#ifndef WRITE_BGEN_FORMAT_H
#define WRITE_BGEN_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/fault.h"
#include <vector>

// BGEN v1.2 with layout 2, zlib-compressed probability data and the sample
// identifier block, as bytes: the file start, and one variant block per
// biallelic diploid site. Pure functions on caller-owned buffers: nothing
// here touches a file.
//
// The work of a site is split in two. Packing and compressing its
// probabilities (packUnphased or packPhased, then compress) is the
// expensive part and may run on any thread, into a probability_block the
// caller owns and reuses. Appending the finished block to the output
// (appendVariant) is cheap and runs in file order on the writer's thread,
// which also records where each block starts for the index.
//
// Functions that can fail return a fault holding the reason, which the
// writer puts after the name of its file.
namespace bgen {

// zlib compression, layout 2, sample identifiers present.
constexpr std::uint32_t kFlags = 0x80000009u;

// Replaces out with every byte before the first variant block: the offset
// of that block, the header block (20 bytes, no free data) and the sample
// identifier block. Fails for a sample ID longer than 65535 bytes or more
// bytes or samples than the format's 32-bit counts hold.
fault encodeFileStart(const std::vector<std::string>& samples, std::uint32_t variants, std::string& out);

// The bytes of the file start, as the first four bytes of a BGEN file tell
// it (the offset of the first variant block after those four); at least
// kMinFileStart in a valid file: the offset and a header block.
std::uint64_t fileStartBytes(const char first[4]);
constexpr std::size_t kMinFileStart = 24;

// Reads a file start (every byte before the first variant block) that
// another writer made: false unless its header block is at least 20 bytes
// and within the start and its magic number is "bgen" (or, as older
// writers leave it, zeros); else its number of variants.
bool decodeFileStart(const std::string& start, std::uint32_t& variants);
// Sets the number of variants that a file start states.
void setVariants(std::string& start, std::uint32_t variants);
// The file start without its number of variants: what the starts of the
// parts of one file have in common.
std::string withoutVariants(const std::string& start);

// Bits per stored probability: 1 to 32.
constexpr int kMinBits = 1;
constexpr int kMaxBits = 32;
constexpr bool validBits(int bits) { return bits >= kMinBits && bits <= kMaxBits; }

// Replaces out with the probability data (before compression) of a
// biallelic site of diploid samples, each probability stored in bits bits,
// rounded so that every sample's values sum to 2^bits - 1. Fails for
// bits outside 1 to 32, or data larger than the format's 32-bit length D
// (over 2^31 samples at 32 bits).
//
// Unphased: gp holds three values per sample, P(hom REF), P(het),
// P(hom ALT). They are divided by their sum before scaling, so a triple
// written with a few decimals keeps its proportions. A triple with a
// negative, NaN or infinite value, or whose sum is 0, is stored as missing
// (bit 7 of its ploidy byte set, values 0).
//
// Rounding: each value times 2^bits - 1 is floored, and the F units that
// the floors leave short of 2^bits - 1 go one each to the F values with the
// largest fractional parts; among equal fractional parts the earlier
// genotype (hom REF, then het, then hom ALT) comes first.
//
// At 8 bits each thread keeps the values of the triples it met lately, by
// their bits: a genotype output repeats a few triples over and over.
fault packUnphased(const float* gp, std::size_t samples, int bits, std::string& out);

// Phased: alleles holds two bits per sample (bit 2i the first haplotype of
// sample i, 2i+1 its second; 1 for ALT), in 64-bit words. Each haplotype
// stores the probability of REF: 2^bits - 1 for REF, 0 for ALT.
fault packPhased(const std::uint64_t* alleles, std::size_t samples, int bits, std::string& out);

// The same for samples of mixed ploidy (a chromosome X with haploid males):
// ploidy holds each sample's, 1 or 2. A haploid sample stores one value:
// unphased, gp's first two of its three are P(REF), P(ALT) (missing as
// above when they are not probabilities); phased, its first haplotype.
fault packUnphased(const float* gp, const std::uint8_t* ploidy, std::size_t samples, int bits, std::string& out);
fault packPhased(const std::uint64_t* alleles, const std::uint8_t* ploidy, std::size_t samples, int bits,
                 std::string& out);

// One site's probability data, compressed: filled on a worker thread,
// read by appendVariant. Kept and reused from site to site, so that its
// buffers stop growing after the first sites.
struct probability_block {
    std::string packed;       // the probability data before compression
    std::string compressed;   // the same after zlib
};

// zlib level of the blocks: the fastest level whose files stay within 10%
// of the default level 6's size. Measured on quorvel's genotype
// probabilities and on haplotypes of 2,000 samples at 8 bits, level 4 is
// 7% and 9% larger than level 6 and compresses 1.6 and 2.2 times faster;
// level 3 is 16% and 26% larger.
constexpr int kCompressionLevel = 4;

// Compresses block.packed into block.compressed with zlib's compress2 at
// level. Fails only when zlib does (out of memory).
fault compress(probability_block& block, int level = kCompressionLevel);

// The identifying data of a site. The variant ID and the rsid of the block
// are both id.
struct variant_identity {
    const std::string& chromosome;
    std::uint32_t position;
    const std::string& id;
    const std::string& ref;
    const std::string& alt;
};

// Appends to out the variant block of a site: its identifying data (REF as
// the first allele, ALT the second), then the lengths C and D and the
// compressed probability data of block. Fails, appending nothing, for an
// ID or chromosome longer than 65535 bytes or an allele or block larger
// than the format's 32-bit lengths.
fault appendVariant(const variant_identity& site, const probability_block& block, std::string& out);

}  // namespace bgen

#endif
