/*
 * Writes the joined haplotypes as a phased VCF, showing progress by sites.
 */
#include <iostream>

#include "write/vcf_file.h"
#include "data/data.h"
#include "run/messages.h"
#include "run/progress.h"

void dastrel_run::writeVcf(const char* file, const std::vector<std::string>& provenance) {
    std::cout << "Writing phased VCF in [" << file << "]" << std::endl;
    // Built once and before the progress step, which takes its total from writtenSites().
    const joined_result result = joined();
    progress::step shown("Writing [" + std::string(file) + "]", result.writtenSites(), "sites");
    if (fault f = writeVcfFile(file, result, contigs, provenance, samples, threads, progress::update)) msg::fail(f);
}
