#ifndef DASTREL_PROGRAM_H
#define DASTREL_PROGRAM_H

#include <string>

#include "run/pipeline.h"
#include "run/program_run.h"

// dastrel in a run: haplotype chunk files along a site map, the haplotypes
// written in the reverse of the first chunk's order but for the scaffolded
// samples; a haplotype file with its sample file, a phased VCF and a phased
// BGEN file.
class dastrel_program : public program {
public:
    dastrel_program();

    bool flip = false;         // --flip
    std::string scaffoldFile;  // --scaffold; empty: none
    std::string chunkSamplesFile;  // --chunk-samples; empty: the sample files beside the chunks
    std::string hapFile, sampleFile;  // --output; empty: none

    std::unique_ptr<chunk_line_parser> chunkParser(const program_run& run, const std::string& file) const override;
    std::vector<std::string> ownInputs() const override;
    fault readOwnInputs(program_run& run) override;
    // Each sample file read is shown (see join/chunk_samples).
    fault checkChunkSamples(const program_run& run, const std::vector<std::string>& chunkFiles) const override;
    fault writeOutputs(program_run& run, const run_outputs& out) override;
};

#endif
