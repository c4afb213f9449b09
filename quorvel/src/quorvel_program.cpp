#include "quorvel_program.h"

#include "haploid.h"
#include "run/outputs.h"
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
    return vcfChunkParser(run, file);
}

std::vector<std::string> quorvel_program::ownInputs() const {
    return haploidFile.empty() ? std::vector<std::string>{} : std::vector<std::string>{haploidFile};
}

fault quorvel_program::readOwnInputs(program_run& run) {
    pass.haploid.assign(run.samples.size(), false);
    if (haploidFile.empty()) return fault();
    return readHaploidSamples(haploidFile, run.samples, pass.haploid);
}

fault quorvel_program::writeOutputs(program_run& run, const run_outputs& out) {
    if (!prefix.empty())
        if (fault f = writeHaplotypeOutputs(run.part.is ? std::string() : prefix + ".hap.sample", prefix + ".hap.gz",
                                            run.samples, run.joined(), run.threads))
            return f;
    return writeGenotypes(run, pass, prefix, out.vcf, out.provenance, out.bgen);
}
