#include <iostream>

#include "write/haplotype_file.h"
#include "data/data.h"
#include "run/messages.h"

void data::writeHaplotypes(const char* hap_file, const char* sample_file) {
    std::cout << "Writing samples in [" << sample_file << "]" << std::endl;
    if (fault f = writeSampleFile(sample_file, I)) msg::fail(f);

    std::cout << "Writing haplotypes in [" << hap_file << "]" << std::endl;
    if (fault f = writeHaplotypeFile(hap_file, joined())) msg::fail(f);
}

joined_result data::joined() const {
    const int n = (int)I.size();
    // A scaffolded sample keeps the order its chunk rows store; any other
    // is written in stored order where its switch bit is set.
    std::vector<std::vector<char>> stored(C.size(), std::vector<char>(n));
    for (std::size_t c = 0; c < C.size(); c++)
        for (int i = 0; i < n; i++) stored[c][i] = C[c]->switches[i] || scaffold.count(I[i]) > 0;
    return joined_result(C, sites, stored, n);
}
