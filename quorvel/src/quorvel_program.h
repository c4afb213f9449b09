#ifndef QUORVEL_PROGRAM_H
#define QUORVEL_PROGRAM_H

#include <string>

#include "genotype_pass.h"
#include "run/pipeline.h"
#include "run/program_run.h"

// The VCF or BCF output (--output-vcf) and the BGEN output, made of the
// supplying chunks' own records (either name may be empty); a part of a
// split run writes its chunk's stretch under the header that every part
// shares, and no sample file.
fault writeRecordOutputs(const program_run& run, const std::string& vcf, const std::vector<std::string>& provenance,
                         const bgen_output& bgen);

// quorvel in a run: chunk VCFs, along a likelihoods VCF or on their own
// sites, the haplotypes written in the first chunk's order; PREFIX.hap.gz
// with its sample file, with likelihoods the genotype pass (PREFIX.gen.gz),
// then the VCF or BCF and the BGEN file of the chunks' records.
class quorvel_program : public program {
public:
    quorvel_program();

    std::string haploidFile;  // --haploid; empty: none
    std::string prefix;       // --output; empty: none
    genotype_pass pass;

    std::unique_ptr<chunk_line_parser> chunkParser(const program_run& run, const std::string& file) const override;
    std::vector<std::string> ownInputs() const override;
    // The haploid flags, every sample's false but those of the haploid list.
    fault readOwnInputs(program_run& run) override;
    fault writeOutputs(program_run& run, const run_outputs& out) override;
};

#endif
