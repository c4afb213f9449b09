// The site map reader of dastrel on any bytes. Besides not crashing, a read
// that succeeds must hold exactly the samples and sites that a plain
// tokenize-based reading of the same lines gives, and a read that fails must
// meet a line of fewer than five fields.

#include <cstdlib>

#include "data/data.h"
#include "fuzz_support.h"
#include "utils/string_utils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const std::string file = fuzz::scratch("map.vcf");
    fuzz::put(file, text);

    const fuzz::vcf_reading want = fuzz::readVcfPlainly(text, "#CHR");

    data D;
    bool failed = false;
    try {
        D.readMap(file.c_str());
    } catch (const fuzz::fault&) {
        failed = true;
    }
    std::remove(file.c_str());

    FUZZ_CHECK(failed == want.malformed);
    if (failed) return 0;
    FUZZ_CHECK(D.I == want.samples);
    FUZZ_CHECK(D.vec_site.size() == want.sites.size());
    FUZZ_CHECK(D.map_site.size() == want.sites.size());
    for (std::size_t k = 0; k < want.sites.size(); k++) {
        const site* s = D.vec_site[k];
        FUZZ_CHECK(s->idx == (int)k);
        FUZZ_CHECK(D.chroms.text(s->chr) == fuzz::chromosomeText(want.sites[k][0]) && D.chroms.name(s->chr) == want.sites[k][0]);
        FUZZ_CHECK(s->pos == (int)std::strtol(want.sites[k][1].c_str(), nullptr, 10));
        FUZZ_CHECK(s->id == want.sites[k][2] && s->a0 == want.sites[k][3] && s->a1 == want.sites[k][4]);
        FUZZ_CHECK(s->chunk_id == -1 && s->chunk_idx == -1);
    }
    // Sites under one position keep reading order.
    int last = -1;
    for (auto it = D.map_site.begin(); it != D.map_site.end(); ++it) {
        FUZZ_CHECK(it->second->pos == it->first);
        auto prev = it;
        if (it != D.map_site.begin() && (--prev)->first == it->first) FUZZ_CHECK(it->second->idx > last);
        last = it->second->idx;
    }
    return 0;
}
