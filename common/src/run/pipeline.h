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
    run_outputs() = default;
    // The outputs both programs name alike: the VCF (with the provenance of
    // program, version and command line), the BGEN file and the report;
    // each null or empty when not asked for.
    run_outputs(const char* program, const char* version, const char* vcf, const bgen_output& bgen, const char* report,
                int argc, char** argv);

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
    run_request() = default;
    // From the options both programs have alike: the chunk files,
    // --max-discordance (default kDiscordantShare), --plan, --part and
    // --join-parts, and the command line for the arguments the split steps
    // share.
    run_request(std::vector<std::string> chunks, const std::optional<double>& maxDiscordance, const char* plan,
                const std::optional<int>& part, bool joinParts, int argc, char** argv);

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
// The same over a run of siteFile with that many threads.
fault runProgram(program& p, const std::string& siteFile, int threads, const run_request& request,
                 const run_outputs& outputs);

#endif
