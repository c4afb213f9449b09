// The site map reader of dastrel on any bytes. Besides not crashing, a read
// that succeeds must hold exactly the samples and sites that a plain
// tokenize-based reading of the same lines gives, and a read that fails must
// meet a line of fewer than five fields or a site of a second chromosome.

#include <cstdlib>

#include "dastrel_program.h"
#include "run/program_run.h"
#include "fuzz_support.h"
#include "support/string_utils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const std::string file = fuzz::scratch("map.vcf");
    fuzz::put(file, text);

    const fuzz::vcf_reading want = fuzz::readVcfPlainly(text, "#CHR");

    const futils::worker_threads threads;
    dastrel_program P;
    program_run D(P, file, threads);
    const bool failed = fuzz::stopped(D.readSites());
    std::remove(file.c_str());

    // Other bytes were read as what they are: not crashing is all asked.
    if (!fuzz::readsAsText(text)) return 0;
    FUZZ_CHECK(failed == want.fails());
    if (failed) return 0;
    FUZZ_CHECK(D.samples == want.samples);
    FUZZ_CHECK(D.sites.size() == (int)want.sites.size());
    for (int k = 0; k < (int)want.sites.size(); k++) {
        const chromosomes& chroms = D.sites.chroms;
        FUZZ_CHECK(chroms.text(D.sites.chr(k)) == fuzz::chromosomeText(want.sites[k][0]) &&
                   chroms.name(D.sites.chr(k)) == want.sites[k][0]);
        FUZZ_CHECK(D.sites.pos(k) == (int)std::strtol(want.sites[k][1].c_str(), nullptr, 10));
        FUZZ_CHECK(D.sites.id(k) == want.sites[k][2] && D.sites.a0(k) == want.sites[k][3] &&
                   D.sites.a1(k) == want.sites[k][4]);
        FUZZ_CHECK(D.sites.chunk_id(k) == -1 && D.sites.chunk_idx(k) == -1);
        // The lookup finds the first site read with this position and alleles.
        const int first =
            D.sites.find(D.sites.pos(k), sutils::spanOf(want.sites[k][3]), sutils::spanOf(want.sites[k][4]));
        FUZZ_CHECK(first >= 0 && first <= k && D.sites.pos(first) == D.sites.pos(k));
        // Sites under one position keep reading order.
        int last = -1;
        D.sites.firstAt(D.sites.pos(k), [&](int x) {
            FUZZ_CHECK(x > last && D.sites.pos(x) == D.sites.pos(k));
            last = x;
            return false;
        });
    }
    return 0;
}
