#ifndef IO_VCF_VALUES_H
#define IO_VCF_VALUES_H

#include <cstdint>
#include <cstring>

// The float that a VCF output writes as "." (missing), and the one that ends
// a sample's values early (a sample written with fewer values than others,
// "." alone for a missing GP): htslib's own two bit patterns, so that they
// pass through to the file as they are.
inline float missingValue() {
    const std::uint32_t bits = 0x7F800001;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline float endOfValues() {
    const std::uint32_t bits = 0x7F800002;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
// True for either of the two: a value that is not there.
inline bool absentValue(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits == 0x7F800001 || bits == 0x7F800002;
}
// A missing integer value, as htslib writes it.
const std::int32_t kMissingInt = INT32_MIN;

// What a VCF record carries besides its site and its phased GT: INFO
// values by key, in the order added, INFO values copied from another VCF,
// and FORMAT values per sample, each left out when absent.
struct vcf_values {
    struct info {
        const char* key;
        bool integer;
        int i;
        float f;
    };
    static const int kMaxInfo = 4;
    info infos[kMaxInfo];
    int infoCount = 0;

    // An INFO field copied as it was read: of type 'i' (count integers),
    // 'f' (count floats), 's' (text) or 'x' (a flag).
    struct copied_info {
        const char* key;
        char type;
        int count;
        const std::int32_t* ints;
        const float* floats;
        const char* text;
    };
    const copied_info* copied = nullptr;
    int copiedCount = 0;

    const float* gp = nullptr;   // three per sample
    const float* ds = nullptr;   // one per sample
    const float* hds = nullptr;  // two per sample, one per haplotype as written
    const float* ap1 = nullptr;  // one per sample, of its first haplotype as written
    const float* ap2 = nullptr;  // of its second

    void addInt(const char* key, int v) { infos[infoCount++] = info{key, true, v, 0.0f}; }
    void addFloat(const char* key, float v) { infos[infoCount++] = info{key, false, 0, v}; }
};

#endif
