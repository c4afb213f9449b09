#ifndef IO_VCF_VALUES_H
#define IO_VCF_VALUES_H

// What a VCF record carries besides its site and its phased GT: INFO
// values by key, in the order added, and FORMAT GP (three values per
// sample) and DS (one per sample), each left out when absent.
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
    const float* gp = nullptr;
    const float* ds = nullptr;

    void addInt(const char* key, int v) { infos[infoCount++] = info{key, true, v, 0.0f}; }
    void addFloat(const char* key, float v) { infos[infoCount++] = info{key, false, 0, v}; }
};

#endif
