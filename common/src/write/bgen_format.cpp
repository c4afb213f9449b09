#include "write/bgen_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace bgen {
namespace {

constexpr std::uint64_t kMax16 = 0xFFFFu;
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

void put16(char* p, std::uint32_t v) {
    p[0] = (char)(v & 0xFF);
    p[1] = (char)((v >> 8) & 0xFF);
}

void put32(char* p, std::uint32_t v) {
    for (int k = 0; k < 4; k++) p[k] = (char)((v >> (8 * k)) & 0xFF);
}

void append16(std::string& out, std::uint32_t v) {
    char b[2];
    put16(b, v);
    out.append(b, 2);
}

void append32(std::string& out, std::uint32_t v) {
    char b[4];
    put32(b, v);
    out.append(b, 4);
}

// A text shown in a message, cut to a readable length.
std::string shown(const std::string& text) { return text.size() <= 40 ? text : text.substr(0, 40) + "..."; }

// The probability data before its values: N, K = 2, ploidy 2 to 2, every
// sample's ploidy byte (2, not missing), the phased flag and B. Sizes out
// to the whole data and returns where the values start; the caller marks
// the missing samples at out[kPloidyStart + i].
constexpr std::size_t kPloidyStart = 8;

// ploidy: one byte per sample, 1 or 2 (null: every sample 2); values
// stored per sample: its ploidy, for two alleles phased or not.
fault startPacked(std::size_t samples, int bits, bool phased, std::string& out, char*& values,
                  const std::uint8_t* ploidy = nullptr) {
    if (!validBits(bits)) return fault("BGEN cannot store " + std::to_string(bits) + " bits per probability");
    std::uint64_t stored = (std::uint64_t)samples * 2;
    int least = 2, most = 2;
    if (ploidy) {
        stored = 0;
        least = 2, most = 1;
        for (std::size_t i = 0; i < samples; i++) {
            stored += ploidy[i];
            least = std::min<int>(least, ploidy[i]);
            most = std::max<int>(most, ploidy[i]);
        }
        if (samples == 0) least = most = 2;
    }
    const std::uint64_t valueBytes = (stored * (std::uint64_t)bits + 7) / 8;
    const std::uint64_t size = kPloidyStart + (std::uint64_t)samples + 2 + valueBytes;
    if (samples > kMax32 || size > kMax32)
        return fault("BGEN cannot hold the probabilities of " + std::to_string(samples) + " samples at " +
                     std::to_string(bits) + " bits in one variant block");
    out.resize(size);
    char* p = &out[0];
    put32(p, (std::uint32_t)samples);
    put16(p + 4, 2);
    p[6] = (char)least;
    p[7] = (char)most;
    if (ploidy)
        std::memcpy(p + kPloidyStart, ploidy, samples);
    else
        std::memset(p + kPloidyStart, 2, samples);
    p[kPloidyStart + samples] = phased ? 1 : 0;
    p[kPloidyStart + samples + 1] = (char)bits;
    values = p + kPloidyStart + samples + 2;
    return {};
}

// Values of B bits, one after another into a little-endian bit stream. At
// most 7 bits wait in the accumulator between values, so a value of up to
// 32 bits always fits beside them.
class bit_writer {
public:
    bit_writer(char* out, int bits) : p_(out), bits_(bits) {}
    void put(std::uint32_t v) {
        pending_ |= (std::uint64_t)v << count_;
        count_ += bits_;
        while (count_ >= 8) {
            *p_++ = (char)(pending_ & 0xFF);
            pending_ >>= 8;
            count_ -= 8;
        }
    }
    // The last partial byte, its high bits zero.
    void finish() {
        if (count_ > 0) *p_++ = (char)(pending_ & 0xFF);
    }

private:
    char* p_;
    int bits_;
    std::uint64_t pending_ = 0;
    int count_ = 0;
};

// One sample's triple rounded to integers summing to scale (2^B - 1): the
// two stored values. False for a triple that holds no probabilities.
//
// In double the scaled values carry their error in the last bits only, so
// the floors fall at most 3 short of scale and never over it, and equal
// probabilities give equal fractional parts. An entry gets one of the
// missing units when fewer than `shortBy` entries rank before it: a larger
// fractional part, or an equal one earlier in the triple.
inline bool roundTriple(float a, float b, float c, double scale, std::uint32_t& v0, std::uint32_t& v1) {
    const double sum = (double)a + (double)b + (double)c;
    // NaN fails every comparison, so it lands here too.
    if (!(a >= 0 && b >= 0 && c >= 0 && sum > 0 && sum < std::numeric_limits<double>::infinity())) return false;
    const double k = scale / sum;
    const double x0 = a * k, x1 = b * k, x2 = c * k;
    const std::uint32_t f0 = (std::uint32_t)x0, f1 = (std::uint32_t)x1, f2 = (std::uint32_t)x2;
    const double r0 = x0 - f0, r1 = x1 - f1, r2 = x2 - f2;
    const std::int64_t shortBy = (std::int64_t)scale - f0 - f1 - f2;
    const int before0 = (r1 > r0) + (r2 > r0);
    const int before1 = (r0 >= r1) + (r2 > r1);
    v0 = f0 + (before0 < shortBy);
    v1 = f1 + (before1 < shortBy);
    return true;
}

// 8-bit values of the triples met lately, by the bits of the three floats:
// genotype outputs repeat a few triples endlessly (1 0 0, 0 1 0, 0 0 1, the
// uniform triple, those made from the same few likelihoods), and a hit costs
// a fraction of the rounding. Direct-mapped, one per thread, so that worker
// threads share nothing. The ploidy byte is kept xor 0x82 so that an entry
// still all zero holds the right answer for its key, the triple 0 0 0
// (missing, values 0): no entry is ever empty.
struct triple_cache {
    struct entry {
        std::uint64_t key01;
        std::uint32_t key2;
        std::uint8_t v0, v1, ploidyXor, unused;
    };
    static constexpr int kBits = 11;
    entry entries[1 << kBits];

    entry& slot(std::uint64_t key01, std::uint32_t key2) {
        const std::uint64_t h = (key01 * 0x9E3779B97F4A7C15ull) ^ (key2 * 0xC2B2AE3D27D4EB4Full);
        return entries[h >> (64 - kBits)];
    }
};
thread_local triple_cache cache8;

// Haplotype bits to 8-bit REF probabilities, a byte of alleles (four
// samples) at a time: entry x holds the eight values of the bits of x.
struct phased_bytes {
    char values[256][8];
    phased_bytes() {
        for (int x = 0; x < 256; x++)
            for (int h = 0; h < 8; h++) values[x][h] = (char)((x >> h) & 1 ? 0 : 255);
    }
};

}  // namespace

namespace {

// Places in the file start of the values that readers look at.
constexpr std::size_t kHeaderLengthAt = 4, kVariantsAt = 8, kMagicAt = 16;

std::uint32_t get32(const char* p) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; k++) v |= (std::uint32_t)(unsigned char)p[k] << (8 * k);
    return v;
}

}  // namespace

std::uint64_t fileStartBytes(const char first[4]) { return 4 + (std::uint64_t)get32(first); }

bool decodeFileStart(const std::string& start, std::uint32_t& variants) {
    if (start.size() < kMinFileStart || fileStartBytes(start.data()) != start.size()) return false;
    const std::uint64_t headerLength = get32(&start[kHeaderLengthAt]);
    const std::string magic = start.substr(kMagicAt, 4);
    if (headerLength < 20 || 4 + headerLength > start.size() || (magic != "bgen" && magic != std::string(4, '\0')))
        return false;
    variants = get32(&start[kVariantsAt]);
    return true;
}

void setVariants(std::string& start, std::uint32_t variants) { put32(&start[kVariantsAt], variants); }

std::string withoutVariants(const std::string& start) {
    return start.substr(0, kVariantsAt) + start.substr(kVariantsAt + 4);
}

fault encodeFileStart(const std::vector<std::string>& samples, std::uint32_t variants, std::string& out) {
    out.clear();
    if (samples.size() > kMax32) return fault("BGEN cannot hold " + std::to_string(samples.size()) + " samples");
    std::uint64_t sampleBlock = 8;
    for (const std::string& s : samples) {
        if (s.size() > kMax16)
            return fault("BGEN cannot hold sample ID [" + shown(s) + "]: longer than 65535 bytes");
        sampleBlock += 2 + s.size();
    }
    const std::uint64_t headerLength = 20;
    if (headerLength + sampleBlock > kMax32) return fault("BGEN cannot hold the IDs of so many samples");
    out.reserve(4 + headerLength + sampleBlock);
    append32(out, (std::uint32_t)(headerLength + sampleBlock));
    append32(out, (std::uint32_t)headerLength);
    append32(out, variants);
    append32(out, (std::uint32_t)samples.size());
    out.append("bgen", 4);
    append32(out, kFlags);
    append32(out, (std::uint32_t)sampleBlock);
    append32(out, (std::uint32_t)samples.size());
    for (const std::string& s : samples) {
        append16(out, (std::uint32_t)s.size());
        out += s;
    }
    return {};
}

fault packUnphased(const float* gp, std::size_t samples, int bits, std::string& out) {
    char* values = nullptr;
    if (fault f = startPacked(samples, bits, false, out, values)) return f;
    char* const ploidy = &out[kPloidyStart];
    const std::uint32_t max = (std::uint32_t)((std::uint64_t(1) << bits) - 1);
    const double scale = max;
    std::uint32_t v0, v1;
    if (bits == 8) {
        // The usual case: two whole bytes per sample, mostly from the cache.
        triple_cache& cache = cache8;
        for (std::size_t i = 0; i < samples; i++, gp += 3) {
            std::uint64_t key01;
            std::uint32_t key2;
            std::memcpy(&key01, gp, 8);
            std::memcpy(&key2, gp + 2, 4);
            triple_cache::entry& e = cache.slot(key01, key2);
            if (e.key01 != key01 || e.key2 != key2) {
                const bool present = roundTriple(gp[0], gp[1], gp[2], scale, v0, v1);
                e.key01 = key01;
                e.key2 = key2;
                e.v0 = present ? (std::uint8_t)v0 : 0;
                e.v1 = present ? (std::uint8_t)v1 : 0;
                e.ploidyXor = present ? 2 ^ 0x82 : 0;
            }
            ploidy[i] = (char)(e.ploidyXor ^ 0x82);
            values[2 * i] = (char)e.v0;
            values[2 * i + 1] = (char)e.v1;
        }
        return {};
    }
    bit_writer w(values, bits);
    for (std::size_t i = 0; i < samples; i++, gp += 3) {
        if (!roundTriple(gp[0], gp[1], gp[2], scale, v0, v1)) {
            ploidy[i] = (char)0x82;
            v0 = v1 = 0;
        }
        w.put(v0);
        w.put(v1);
    }
    w.finish();
    return {};
}

fault packPhased(const std::uint64_t* alleles, std::size_t samples, int bits, std::string& out) {
    char* values = nullptr;
    if (fault f = startPacked(samples, bits, true, out, values)) return f;
    const std::size_t haplotypes = 2 * samples;
    auto allele = [alleles](std::size_t h) { return (alleles[h >> 6] >> (h & 63)) & 1; };
    if (bits == 8) {
        static const phased_bytes table;
        const std::size_t wholeBytes = haplotypes / 8;
        for (std::size_t j = 0; j < wholeBytes; j++) {
            const unsigned x = (unsigned)((alleles[j >> 3] >> (8 * (j & 7))) & 0xFF);
            std::memcpy(values + 8 * j, table.values[x], 8);
        }
        for (std::size_t h = 8 * wholeBytes; h < haplotypes; h++) values[h] = (char)(allele(h) ? 0 : 255);
        return {};
    }
    const std::uint32_t max = (std::uint32_t)((std::uint64_t(1) << bits) - 1);
    bit_writer w(values, bits);
    for (std::size_t h = 0; h < haplotypes; h++) w.put(allele(h) ? 0 : max);
    w.finish();
    return {};
}

fault packUnphased(const float* gp, const std::uint8_t* ploidy, std::size_t samples, int bits, std::string& out) {
    char* values = nullptr;
    if (fault f = startPacked(samples, bits, false, out, values, ploidy)) return f;
    char* const flags = &out[kPloidyStart];
    const std::uint32_t max = (std::uint32_t)((std::uint64_t(1) << bits) - 1);
    const double scale = max;
    bit_writer w(values, bits);
    for (std::size_t i = 0; i < samples; i++, gp += 3) {
        std::uint32_t v0 = 0, v1 = 0;
        if (ploidy[i] == 1) {
            // P(REF), P(ALT): the pair rounded as a triple of no third value.
            if (!roundTriple(gp[0], gp[1], 0.0f, scale, v0, v1)) {
                flags[i] = (char)0x81;
                v0 = 0;
            }
            w.put(v0);
            continue;
        }
        if (!roundTriple(gp[0], gp[1], gp[2], scale, v0, v1)) {
            flags[i] = (char)0x82;
            v0 = v1 = 0;
        }
        w.put(v0);
        w.put(v1);
    }
    w.finish();
    return {};
}

fault packPhased(const std::uint64_t* alleles, const std::uint8_t* ploidy, std::size_t samples, int bits,
                 std::string& out) {
    char* values = nullptr;
    if (fault f = startPacked(samples, bits, true, out, values, ploidy)) return f;
    auto allele = [alleles](std::size_t h) { return (alleles[h >> 6] >> (h & 63)) & 1; };
    const std::uint32_t max = (std::uint32_t)((std::uint64_t(1) << bits) - 1);
    bit_writer w(values, bits);
    for (std::size_t i = 0; i < samples; i++) {
        w.put(allele(2 * i) ? 0 : max);
        if (ploidy[i] == 2) w.put(allele(2 * i + 1) ? 0 : max);
    }
    w.finish();
    return {};
}

fault compress(probability_block& block, int level) {
    uLongf size = compressBound((uLong)block.packed.size());
    block.compressed.resize(size);
    const int result = compress2((Bytef*)&block.compressed[0], &size, (const Bytef*)block.packed.data(),
                                 (uLong)block.packed.size(), level);
    if (result != Z_OK) {
        block.compressed.clear();
        return fault("zlib could not compress a BGEN variant block");
    }
    block.compressed.resize(size);
    return {};
}

fault appendVariant(const variant_identity& site, const probability_block& block, std::string& out) {
    if (site.id.size() > kMax16)
        return fault("BGEN cannot hold variant ID [" + shown(site.id) + "]: longer than 65535 bytes");
    if (site.chromosome.size() > kMax16)
        return fault("BGEN cannot hold chromosome [" + shown(site.chromosome) + "]: longer than 65535 bytes");
    if (site.ref.size() > kMax32 || site.alt.size() > kMax32)
        return fault("BGEN cannot hold an allele of " + shown(site.id) + ": longer than 4294967295 bytes");
    if (block.compressed.size() + 4 > kMax32 || block.packed.size() > kMax32)
        return fault("BGEN cannot hold the probabilities of " + shown(site.id) + " in one variant block");
    append16(out, (std::uint32_t)site.id.size());
    out += site.id;
    append16(out, (std::uint32_t)site.id.size());
    out += site.id;
    append16(out, (std::uint32_t)site.chromosome.size());
    out += site.chromosome;
    append32(out, site.position);
    append16(out, 2);
    append32(out, (std::uint32_t)site.ref.size());
    out += site.ref;
    append32(out, (std::uint32_t)site.alt.size());
    out += site.alt;
    append32(out, (std::uint32_t)(block.compressed.size() + 4));
    append32(out, (std::uint32_t)block.packed.size());
    out += block.compressed;
    return {};
}

}  // namespace bgen
