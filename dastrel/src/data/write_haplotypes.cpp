#include <iostream>

#include "write/haplotype_file.h"
#include "data/data.h"
#include "run/messages.h"

void data::writeHaplotypes(const char* hap_file, const char* sample_file) {
    std::cout << "Writing samples in [" << sample_file << "]" << std::endl;
    if (fault f = writeSampleFile(sample_file, samples)) msg::fail(f);

    std::cout << "Writing haplotypes in [" << hap_file << "]" << std::endl;
    if (fault f = writeHaplotypeFile(hap_file, joined())) msg::fail(f);
}

joined_result data::joined() const {
    // A scaffolded sample keeps the order its chunk rows store.
    std::vector<char> scaffolded(samples.size());
    for (std::size_t i = 0; i < samples.size(); i++) scaffolded[i] = scaffold.count(samples[i]) > 0;
    return orientedResult(chunks, sites, (int)samples.size(), haplotype_order::reversed, scaffolded);
}
