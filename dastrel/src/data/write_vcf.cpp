#include <iostream>

#include "write/vcf_file.h"
#include "data/data.h"
#include "run/messages.h"

void data::writeVcf(const char* file, const std::vector<std::string>& provenance) {
    std::cout << "Writing phased VCF in [" << file << "]" << std::endl;
    if (fault f = writeVcfFile(file, joined(), contigs, provenance, samples)) msg::fail(f);
}
