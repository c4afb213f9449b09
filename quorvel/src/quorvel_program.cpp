#include "quorvel_program.h"

#include "haploid.h"
#include <iostream>

#include "join/record_ownership.h"
#include "run/outputs.h"
#include "run/progress.h"
#include "write/vcf_file.h"
#include "vcf_chunk_parser.h"

quorvel_program::quorvel_program() {
    name = "quorvel";
    differWord = "differents";
    siteWhat = "Likelihoods file";
    // The genotype pass reads GL from every line, one column per sample.
    siteChecks.name = "Likelihoods VCF";
    siteChecks.formatKey = "GL";
    order = haplotype_order::firstChunk;
    readingLines.sites = "Reading Likelihoods Map in [";
    readingLines.samples = "  * #inds = ";
    readingLines.siteCount = "  * #sites = ";
    readingLines.lineCounter = true;
    readingLines.chunk = "Reading Posteriors Map in [";
}

std::unique_ptr<chunk_line_parser> quorvel_program::chunkParser(const program_run& run, const std::string& file) const {
    // The genotype pass reads GP from every line it writes.
    return vcfChunkParser(run, file, !run.sitesFromChunks() && (!prefix.empty() || writesBgen));
}

std::vector<std::string> quorvel_program::ownInputs() const {
    return haploidFile.empty() ? std::vector<std::string>{} : std::vector<std::string>{haploidFile};
}

fault quorvel_program::readOwnInputs(program_run& run) {
    pass.haploid.assign(run.samples.size(), false);
    if (haploidFile.empty()) return fault();
    return readHaploidSamples(haploidFile, run.samples, pass.haploid);
}

namespace {

// Standard error names every output that leaves out the records the VCF
// alone can hold.
void tellLeftOut(const program_run& run, const std::vector<std::string>& outputs) {
    if (run.part.is || outputs.empty()) return;
    const long others = suppliedOtherRecords(run.chunks, run.sites);
    if (others == 0) return;
    for (const std::string& file : outputs)
        std::cerr << "Left out of [" << file << "]: " << others << " record" << (others == 1 ? "" : "s")
                  << " of other than two alleles" << std::endl;
}

}  // namespace

fault quorvel_program::writeOutputs(program_run& run, const run_outputs& out) {
    std::vector<std::string> biallelic;
    if (!prefix.empty()) biallelic.push_back(prefix + ".hap.gz");
    if (!prefix.empty() && !run.sitesFromChunks()) biallelic.push_back(prefix + ".gen.gz");
    if (!out.bgen.file.empty()) biallelic.push_back(out.bgen.file);
    if (!prefix.empty())
        if (fault f = writeHaplotypeOutputs(run.part.is ? std::string() : prefix + ".hap.sample", prefix + ".hap.gz",
                                            run.samples, run.joined(), run.threads))
            return f;
    if (!run.sitesFromChunks()) {
        if (fault f = writeGenotypes(run, pass, prefix, out.vcf, out.provenance, out.bgen)) return f;
        tellLeftOut(run, biallelic);
        return fault();
    }
    // Without likelihoods there is no genotype file, and the BGEN holds
    // the joined haplotypes.
    const joined_result result = run.joined();
    if (!out.vcf.empty()) {
        std::cout << "Writing phased VCF in [" << out.vcf << "]" << std::endl;
        progress::step shown("Writing [" + out.vcf + "]", result.writtenSites(), "sites");
        if (fault f = writeVcfFile(out.vcf, result, run.contigs, out.provenance, run.samples, run.threads,
                                   progress::update))
            return f;
    }
    if (!out.bgen.file.empty()) {
        bgen_output bgen = out.bgen;
        if (run.part.is) bgen.sampleFile.clear();
        if (fault f = writePhasedBgenOutputs(bgen, run.samples, result, run.threads)) return f;
    }
    tellLeftOut(run, biallelic);
    return fault();
}
