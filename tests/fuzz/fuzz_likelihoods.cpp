// The likelihoods VCF reader of quorvel on any bytes. A read that succeeds
// must hold exactly the samples and sites that a plain tokenize-based
// reading gives; a read that fails must meet a line of one to four fields,
// a site of a second chromosome, or a site line without GL or without one
// column per sample.

#include <cstdlib>

#include "quorvel_program.h"
#include "run/program_run.h"
#include "fuzz_support.h"
#include "support/string_utils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const std::string file = fuzz::scratch("like.vcf");
    fuzz::put(file, text);

    const fuzz::vcf_reading want = fuzz::readVcfPlainly(text, "#CHR", "GL");

    const futils::worker_threads threads;
    quorvel_program P;
    program_run D(P, file, threads);
    const bool failed = fuzz::stopped(D.readSites()) || fuzz::stopped(P.readOwnInputs(D));
    std::remove(file.c_str());

    // Other bytes were read as what they are: not crashing is all asked.
    if (!fuzz::readsAsText(text)) return 0;
    FUZZ_CHECK(failed == want.fails());
    if (failed) return 0;
    FUZZ_CHECK(D.samples == want.samples);
    FUZZ_CHECK(P.pass.haploid.size() == D.samples.size());
    for (bool m : P.pass.haploid) FUZZ_CHECK(!m);
    FUZZ_CHECK(D.sites.size() == (int)want.sites.size());
    for (int k = 0; k < (int)want.sites.size(); k++) {
        FUZZ_CHECK(D.sites.chroms.text(D.sites.chr(k)) == fuzz::chromosomeText(want.sites[k][0]) &&
                   D.sites.chroms.name(D.sites.chr(k)) == want.sites[k][0]);
        FUZZ_CHECK(D.sites.pos(k) == (int)std::strtol(want.sites[k][1].c_str(), nullptr, 10));
        FUZZ_CHECK(D.sites.id(k) == want.sites[k][2] && D.sites.a0(k) == want.sites[k][3] && D.sites.a1(k) == want.sites[k][4]);
        // The lookup finds the first site read with this position and alleles.
        const int first = D.sites.find(D.sites.pos(k), sutils::spanOf(want.sites[k][3]), sutils::spanOf(want.sites[k][4]));
        FUZZ_CHECK(first >= 0 && first <= k && D.sites.pos(first) == D.sites.pos(k));
    }
    return 0;
}
