#ifndef IO_FORMAT_VALUES_H
#define IO_FORMAT_VALUES_H

#include <cstdint>
#include <cstring>

#include <htslib/vcf.h>

// Value k of sample i in a FORMAT field of integers (GT) as htslib holds it
// in a record: of any width, read unaligned as it lies in the record's
// data, widened to 32 bits, a narrower type's missing and vector-end
// markers as bcf_int32_missing and bcf_int32_vector_end (so that a GT value
// reads with bcf_gt_allele and bcf_gt_is_missing alike). k below f.n.
inline std::int32_t formatInt(const bcf_fmt_t& f, int i, int k) {
    const std::uint8_t* p = f.p + (std::size_t)i * f.size;
    switch (f.type) {
    case BCF_BT_INT8: {
        const std::int8_t v = (std::int8_t)p[k];
        return v == bcf_int8_vector_end ? bcf_int32_vector_end : v == bcf_int8_missing ? bcf_int32_missing : v;
    }
    case BCF_BT_INT16: {
        std::int16_t v;
        std::memcpy(&v, p + 2 * (std::size_t)k, 2);
        return v == bcf_int16_vector_end ? bcf_int32_vector_end : v == bcf_int16_missing ? bcf_int32_missing : v;
    }
    default: {
        std::int32_t v;
        std::memcpy(&v, p + 4 * (std::size_t)k, 4);
        return v;
    }
    }
}

#endif
