#ifndef RUN_PIPELINE_H
#define RUN_PIPELINE_H

#include <optional>
#include <string>
#include <vector>

#include "run/outputs.h"
#include "run/program_run.h"
#include "support/fault.h"

// The outputs of a run by their final names, as both programs name them.
struct run_outputs {
    // The text outputs (haplotype and genotype files), which a part writes
    // a stretch of and the join puts together, and the sample files that go
    // with them.
    std::vector<std::string> texts, sampleFiles;
    std::string vcf;  // empty: none
    std::vector<std::string> provenance;  // the VCF header's lines naming the program and its command line
    bgen_output bgen{nullptr, 8, {}};
    std::string report;  // empty: none

    // What a part writes of them (see withIndexes).
    std::vector<std::string> parted() const;
    // Every file of the run.
    std::vector<std::string> all() const;
};

// What a run is asked to do beyond its outputs.
struct run_request {
    std::vector<std::string> chunkFiles;
    double maxDiscordance = 0.10;
    // A split run: the plan file, and the step (none of part and joinParts:
    // the plan itself).
    std::string plan;  // empty: a whole run
    std::optional<int> part;
    bool joinParts = false;
    // The arguments that the plan, its parts and its join share (see
    // sharedArguments).
    std::vector<std::string> arguments;
};

// One run of a program, whole or one step of a split run: the one path
// that reads the site VCF and the chunks (or their stretches), joins them,
// tells the junctions and the summary, and writes every output. The first
// fault ends it, and is returned; the outputs it leaves unfinished are
// removed by the program's fault path.
fault runProgram(program& p, program_run& run, const run_request& request, const run_outputs& outputs);

#endif
