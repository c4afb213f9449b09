/*
 * Builds the joined result in its output order and writes it as a haplotype file with its sample
 * file.
 */
#include "data/data.h"

#include "run/outputs.h"

void dastrel_run::writeHaplotypes(const char* hap_file, const char* sample_file) {
    writeHaplotypeOutputs(sample_file, hap_file, samples, joined(), threads);
}

joined_result dastrel_run::joined() const {
    // A scaffolded sample keeps the order its chunk rows store.
    std::vector<char> scaffolded(samples.size());
    // Without a scaffold the set is empty and all entries stay 0.
    for (std::size_t i = 0; i < samples.size(); i++) scaffolded[i] = scaffold.count(samples[i]) > 0;
    return orientedResult(chunks, sites, (int)samples.size(), haplotype_order::exchanged, scaffolded);
}
