/*
 * Supplies what is particular to quorvel within the shared run: wording and site checks, the chunk
 * VCF parser, the haploid list and the output files. readOwnInputs puts the haploid flags into
 * pass, which the genotype pass uses later, so it must run before writeOutputs. Empty names mark
 * outputs that were not asked for, and the first fault met is handed back to the caller.
 */
#include "quorvel_program.h"

#include <iostream>

#include "haploid.h"
#include "join/record_ownership.h"
#include "run/outputs.h"
#include "run/progress.h"
#include "vcf_chunk_parser.h"
#include "write/chunk_record_writer.h"

fault writeRecordOutputs(const program_run& run, const std::string& vcf, const std::vector<std::string>& provenance,
                         const bgen_output& bgen) {
    if (!vcf.empty()) std::cout << "Writing phased VCF in [" << vcf << "]" << std::endl;
    if (!bgen.file.empty()) {
        // A part's BGEN has no sample file: the join writes it.
        if (!run.part.is)
            if (fault f = writeBgenSampleOutput(bgen, run.samples)) return f;
        std::cout << "Writing BGEN in [" << bgen.file << "]" << std::endl;
    }
    // Declared before the writer, which is built on it, so that it outlives the writer.
    const joined_result result = run.joined();
    chunk_record_writer writer(result, run.threads);
    chunk_record_writer::sources from;
    from.provenance = provenance;
    from.bgenFile = bgen.file;
    from.bgenBits = bgen.bits;
    from.samples = run.samples;
    if (run.part.is) {
        from.part = true;
        from.headerFiles = run.part.planChunks;
        from.rowsBegin = run.part.rowsBegin;
        from.rowsEnd = run.part.rowsEnd;
    }
    if (fault f = writer.open(vcf, from)) return f;
    {
        // The inner block ends the progress step before any warning is printed. The step is named
        // after the VCF, or after the BGEN file when there is no VCF.
        progress::step shown("Writing [" + (vcf.empty() ? bgen.file : vcf) + "]", result.writtenSites(), "sites");
        if (fault f = writer.run(progress::update)) return f;
    }
    for (const std::string& w : writer.warnings()) std::cerr << w << std::endl;
    // A write can fail as late as the closing of the file, so this fault is returned too.
    return writer.close();
}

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
    return vcfChunkParser(run, file, !run.sitesFromChunks() && !prefix.empty());
}

std::vector<std::string> quorvel_program::ownInputs() const {
    return haploidFile.empty() ? std::vector<std::string>{} : std::vector<std::string>{haploidFile};
}

fault quorvel_program::readOwnInputs(program_run& run) {
    // Done before the early return, so that each sample has a flag even without a list.
    pass.haploid.assign(run.samples.size(), false);
    if (haploidFile.empty()) return fault();
    return readHaploidSamples(haploidFile, run.samples, pass.haploid);
}

namespace {

// Standard error names every output that leaves out the records the VCF
// alone can hold.
void tellLeftOut(const program_run& run, const std::vector<std::string>& outputs) {
    // A part stays silent, as its count would cover only its own stretch.
    if (run.part.is || outputs.empty()) return;
    const long others = suppliedOtherRecords(run.chunks, run.sites);
    if (others == 0) return;
    for (const std::string& file : outputs)
        std::cerr << "Left out of [" << file << "]: " << others << " record" << (others == 1 ? "" : "s")
                  << " of other than two alleles" << std::endl;
}

}  // namespace

fault quorvel_program::writeOutputs(program_run& run, const run_outputs& out) {
    // The VCF is not listed, since it can hold the other records. With prefix out, no likelihoods
    // and no BGEN, the list is just out.hap.gz.
    std::vector<std::string> biallelic;
    if (!prefix.empty()) biallelic.push_back(prefix + ".hap.gz");
    if (!prefix.empty() && !run.sitesFromChunks()) biallelic.push_back(prefix + ".gen.gz");
    if (!out.bgen.file.empty()) biallelic.push_back(out.bgen.file);
    // A part passes an empty sample file name, leaving that file to the join.
    if (!prefix.empty())
        if (fault f = writeHaplotypeOutputs(run.part.is ? std::string() : prefix + ".hap.sample", prefix + ".hap.gz",
                                            run.samples, run.joined(), run.threads))
            return f;
    if (!run.sitesFromChunks() && !prefix.empty())
        if (fault f = writeGenotypes(run, pass, prefix)) return f;
    // One call serves both files, as a single writer makes them from the same records.
    if (!out.vcf.empty() || !out.bgen.file.empty())
        if (fault f = writeRecordOutputs(run, out.vcf, out.provenance, out.bgen)) return f;
    tellLeftOut(run, biallelic);
    return fault();
}
