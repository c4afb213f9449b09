/*
 * Supplies what a run needs to know about haplotype chunk files: the line parser, the extra input
 * files, the sample check, the scaffold and the writers. readOwnInputs marks the scaffolded
 * samples in run.storedOrder, and writeOutputs later walks the joined result of the same run.
 * Problems are returned as faults for the caller to handle.
 */
#include "dastrel_program.h"

#include <iostream>

#include "hap_chunk_parser.h"
#include "join/chunk_samples.h"
#include "run/outputs.h"
#include "run/progress.h"
#include "scaffold.h"
#include "write/vcf_file.h"

dastrel_program::dastrel_program() {
    name = "dastrel";
    differWord = "different";
    siteWhat = "Site map";
    order = haplotype_order::exchanged;
    readingLines.sites = "Reading site map in [";
    readingLines.samples = "  * #inds=";
    readingLines.siteCount = "  * #sites=";
    readingLines.chunk = "Reading haplotypes in [";
}

// The parser keeps references to file and to the run's sites, samples and site file name, so all
// of these must outlive it.
std::unique_ptr<chunk_line_parser> dastrel_program::chunkParser(const program_run& run, const std::string& file) const {
    return hapChunkParser(run, flip, file);
}

std::vector<std::string> dastrel_program::ownInputs() const {
    std::vector<std::string> files;
    for (const std::string& file : {scaffoldFile, chunkSamplesFile})
        if (!file.empty()) files.push_back(file);
    return files;
}

fault dastrel_program::checkChunkSamples(const program_run& run, const std::vector<std::string>& chunkFiles) const {
    auto shown = [](const std::string& file, const std::string& chunk) {
        std::cout << "Checking the samples of " << (chunk.empty() ? "every chunk" : "[" + chunk + "]") << " in ["
                  << file << "]" << std::endl;
    };
    // The leading :: reaches the free function; the bare name would find this method instead.
    return ::checkChunkSamples(chunkFiles, chunkSamplesFile, run.samples, run.siteFile, shown);
}

// Matches the scaffold against run.samples, so the samples must be known by then.
fault dastrel_program::readOwnInputs(program_run& run) {
    if (scaffoldFile.empty()) return fault();
    return readScaffold(scaffoldFile, run.samples, run.storedOrder);
}

fault dastrel_program::writeOutputs(program_run& run, const run_outputs& out) {
    // Built once and shared by the three writers. They run in a fixed order, and the first fault
    // returned skips the rest.
    const joined_result result = run.joined();
    if (!hapFile.empty())
        if (fault f = writeHaplotypeOutputs(run.part.is ? std::string() : sampleFile, hapFile, run.samples, result,
                                            run.threads))
            return f;
    if (!out.vcf.empty()) {
        std::cout << "Writing phased VCF in [" << out.vcf << "]" << std::endl;
        progress::step shown("Writing [" + out.vcf + "]", result.writtenSites(), "sites");
        if (fault f = writeVcfFile(out.vcf, result, run.contigs, out.provenance, run.samples, run.threads,
                                   progress::update))
            return f;
    }
    if (!out.bgen.file.empty()) {
        // A part's BGEN has no sample file: the join writes it.
        bgen_output bgen = out.bgen;
        if (run.part.is) bgen.sampleFile.clear();
        if (fault f = writePhasedBgenOutputs(bgen, run.samples, result, run.threads)) return f;
    }
    return fault();
}
