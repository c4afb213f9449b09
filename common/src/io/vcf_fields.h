#ifndef IO_VCF_FIELDS_H
#define IO_VCF_FIELDS_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "support/string_utils.h"

// The fields of VCF data lines as the readers take them.
namespace vcf_fields {

// The first fields of a line, up to max, split at tabs (runs of tabs
// counting as one); the number found.
inline int leadingFields(const char* b, const char* e, sutils::span* fields, int max) {
    int n = 0;
    while (n < max && sutils::nextField(b, e, '\t', fields[n])) n++;
    return n;
}

// The genotype writer reads three posteriors from every sample field of
// every chunk line: hundreds of millions of them. These read the usual
// forms without splitting the field.

// The part at place k of the sample field starting at p (':'-separated,
// runs of ':' count as one; the field ends at a tab or at e) when its first
// three ','-separated values are plain decimals (digits and at most one
// point, 1 to 18 characters, below 2^53 as a whole number) and its only
// ones: value i is m[i] / 10^frac[i], exactly as sutils::parseDouble reads
// it. p is left just after the third value. False for anything else, which
// the general path then reads.
inline bool plainTriple(const char*& p, const char* e, int k, unsigned long long m[3], int frac[3]) {
    for (int part = 0;; part++) {
        while (p < e && *p == ':') p++;
        if (p == e || *p == '\t') return false;
        if (part == k) break;
        while (p < e && *p != ':' && *p != '\t') p++;
    }
    for (int i = 0; i < 3; i++) {
        // Values are separated by single commas here; a run of them, an
        // empty value or any other character goes the general way.
        if (!sutils::scanPlainDecimal(p, e, m[i], frac[i])) return false;
        if (i < 2) {
            if (p == e || *p != ',') return false;
            p++;
        }
    }
    // A fourth value is no GP of a biallelic site: the general reading
    // refuses it.
    return p == e || *p == '\t' || *p == ':';
}

// plainTriple for the form nearly every imputation program writes: three
// values of one digit and three decimals ("0|1:0.002,0.997,0.001"), GP
// starting within the first sixteen characters, recognised and read sixteen
// characters at a time. False, with p not moved, for anything else:
// plainTriple then reads the field.
inline bool commonTriple(const char*& p, const char* e, int k, unsigned long long m[3], int frac[3]) {
#ifdef __SSE2__
    if (e - p < 18) return false;
    const char* gp = p;
    if (k > 0) {
        // The parts before: no ':' first, none doubled, no tab among them.
        const __m128i head = _mm_loadu_si128((const __m128i*)p);
        const unsigned colon = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(head, _mm_set1_epi8(':')));
        const unsigned tab = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(head, _mm_set1_epi8('\t')));
        unsigned kth = colon;
        for (int i = 1; i < k && kth; i++) kth &= kth - 1;
        if (!kth || (colon & 1)) return false;
        const int c = __builtin_ctz(kth);
        const unsigned upTo = (2u << c) - 1;
        if ((tab & upTo) || (colon & (colon >> 1) & upTo)) return false;
        gp = p + c + 1;
        if (e - gp < 18) return false;
    }
    // d.ddd,d.ddd,d.d|dd then a character that ends the value.
    const __m128i text = _mm_loadu_si128((const __m128i*)gp);
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(text, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(text, _mm_set1_epi8('9' + 1)));
    if (_mm_movemask_epi8(digit) != 0xD75D) return false;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8('.'))) != 0x2082) return false;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8(','))) != 0x0820) return false;
    const unsigned last = (unsigned)(gp[16] - '0');
    if (last > 9 || (gp[17] != '\t' && gp[17] != ':')) return false;
    // Each digit's value times its weight, summed in pairs.
    const __m128i values = _mm_and_si128(text, _mm_set1_epi8(0x0F));
    const __m128i zero = _mm_setzero_si128();
    alignas(16) std::int32_t lo[4], hi[4];
    _mm_store_si128((__m128i*)lo, _mm_madd_epi16(_mm_unpacklo_epi8(values, zero), _mm_setr_epi16(1000, 0, 100, 10, 1, 0, 1000, 0)));
    _mm_store_si128((__m128i*)hi, _mm_madd_epi16(_mm_unpackhi_epi8(values, zero), _mm_setr_epi16(100, 10, 1, 0, 1000, 0, 100, 10)));
    m[0] = (unsigned long long)(lo[0] + lo[1] + lo[2]);
    m[1] = (unsigned long long)(lo[3] + hi[0] + hi[1]);
    m[2] = (unsigned long long)(hi[2] + hi[3]) + last;
    frac[0] = frac[1] = frac[2] = 3;
    p = gp + 17;
    return true;
#else
    (void)p, (void)e, (void)k, (void)m, (void)frac;
    return false;
#endif
}

// The general readings of GP and GL fields, for the forms the quick
// readings above pass over.

inline bool same(const sutils::span& a, const sutils::span& b) { return a.size() == b.size() && std::equal(a.b, a.e, b.b); }
inline bool same(const sutils::span& a, const std::string& b) { return a.size() == b.size() && std::equal(a.b, a.e, b.data()); }

// Place of the first key equal to the n characters at key among the
// ':'-separated keys of the FORMAT field [b, e) (runs of ':' count as one);
// -1 when there is none.
inline int formatIndex(const char* b, const char* e, const char* key, std::size_t n) {
    sutils::span k;
    for (int i = 0; sutils::nextField(b, e, ':', k); i++)
        if (k.size() == n && std::memcmp(k.b, key, n) == 0) return i;
    return -1;
}
template <std::size_t N>
int formatIndex(const sutils::span& format, const char (&key)[N]) {
    return formatIndex(format.b, format.e, key, N - 1);
}
// Whether the FORMAT field [b, e) holds key.
inline bool formatHasKey(const char* b, const char* e, const char* key) {
    return formatIndex(b, e, key, std::strlen(key)) >= 0;
}

// The part at place k of a ':'-separated sample field; false when the field
// has fewer parts (VCF lets trailing values be dropped).
inline bool formatPart(const sutils::span& field, int k, sutils::span& part) {
    const char* p = field.b;
    for (int i = 0; sutils::nextField(p, field.e, ':', part); i++)
        if (i == k) return true;
    return false;
}

// The first ','-separated values of a part, up to three; how many it has
// of them.
inline int leadingValues(const sutils::span& part, sutils::span v[3]) {
    const char* p = part.b;
    int n = 0;
    while (n < 3 && sutils::nextField(p, part.e, ',', v[n])) n++;
    return n;
}

// A GP or GL value read as a number, or "." (missing, read as 0 as it
// always was); false for anything else ("abc", "0x1p-1", "nan", ""), which
// would otherwise be read as a number it is not.
inline bool numberOrMissing(const sutils::span& v, double& x) {
    // Signed plain decimals, nearly every GL, the quick way.
    const char* p = v.b;
    const bool negative = p < v.e && *p == '-';
    if (p < v.e && (*p == '-' || *p == '+')) p++;
    unsigned long long m;
    int frac;
    if (sutils::scanPlainDecimal(p, v.e, m, frac) && p == v.e) {
        x = (double)m / sutils::kPow10[frac];
        if (negative) x = -x;
        return true;
    }
    if (v.is(".")) {
        x = 0;
        return true;
    }
    // Signs, points and exponents; the letters of "inf" for a likelihood
    // of zero (-inf as log10).
    for (const char* c = v.b; c < v.e; c++)
        if (!std::strchr("0123456789+-.eEinfINF", *c)) return false;
    const std::string text = v.str();
    char* end = nullptr;
    x = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && x == x;
}

// "m / 10^f >= threshold" for the values of plainTriple, without dividing:
// for each f the least m that passes, found with the division itself, so
// that the answer is exactly the one the division would give.
class threshold_test {
public:
    threshold_test() = default;
    explicit threshold_test(double t) {
        for (int f = 0; f <= 18; f++) {
            auto passes = [&](unsigned long long m) { return (double)m / sutils::kPow10[f] >= t; };
            unsigned long long lo = 0, hi = (1ULL << 53) + 1;  // hi: none passes
            if (passes(0)) hi = 0;
            while (lo + 1 < hi) {
                const unsigned long long mid = lo + (hi - lo) / 2;
                if (passes(mid)) hi = mid;
                else lo = mid;
            }
            least_[f] = hi;
        }
    }
    bool operator()(unsigned long long m, int f) const { return m >= least_[f]; }

private:
    unsigned long long least_[19] = {};
};

}  // namespace vcf_fields

#endif
