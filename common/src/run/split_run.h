#ifndef RUN_SPLIT_RUN_H
#define RUN_SPLIT_RUN_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/thread_pool.h"
#include "join/chunk.h"
#include "join/chunk_reading.h"
#include "join/site_list.h"
#include "join/site_vcf.h"
#include "run/split_plan.h"

// What a program gives the steps of a split run: its inputs, and the
// places where the steps leave what they read (the program's run object,
// whose chunk-line parsers then find the sites and samples there).
struct split_inputs {
    const char* program = "";     // "quorvel"
    const char* differWord = "";  // see runJoin
    std::string siteFile;         // the site map or likelihoods VCF
    const char* siteWhat = "";    // how messages name it
    site_vcf_checks siteChecks;
    std::vector<std::string> chunkFiles;   // as given
    std::vector<std::string> otherInputs;  // lists read whole (haploid, scaffold)
    site_list* sites = nullptr;
    std::vector<std::string>* samples = nullptr;
    std::vector<std::string>* contigs = nullptr;
    // A parser of chunkFiles[k], reading sites and samples above.
    std::function<std::unique_ptr<chunk_line_parser>(std::size_t)> makeParser;
    // Once the site VCF's samples are read: a fault where the samples of
    // these chunks are known (from a sample file) to be others (none set:
    // nothing to check).
    std::function<fault(const std::vector<std::string>&)> checkSamples;
    const futils::worker_threads* threads = nullptr;
};

// The plan step: reads the chunks' overlaps and the sites there (through
// the inputs' indexes where they have one), decides every junction as a
// whole run does, prints the junctions and their warnings, and returns the
// plan. A fault ends the run.
run_plan makePlan(const split_inputs& in, double maxDiscordance, bool report, const std::vector<std::string>& args);

// A part: the plan read and checked (the same options, inputs unchanged,
// part in range); its stretch of the site VCF read into in.sites and its
// chunk's rows into the chunk returned, with the plan's orientation and
// mapped to the sites. sliceSites: the sites of its stretch. A fault ends
// the run.
run_plan readPlanChecked(const std::string& planFile, const char* program, const std::vector<std::string>& args);
chunk* readPart(const split_inputs& in, const run_plan& plan, int part);

// The plan step whole: makePlan, then the plan written to planFile, which
// must be neither an input nor one of outputs (the run's final files).
void runPlanStep(const split_inputs& in, const std::string& planFile, double maxDiscordance, bool report,
                 const std::vector<std::string>& args, const std::vector<std::string>& outputs);

// The plan of part K (see readPlanChecked), K checked against it, the
// part's earlier receipt removed (see startPart).
run_plan openPart(const std::string& planFile, const char* program, const std::vector<std::string>& args, int part);

// Before a part reads anything: an earlier run's receipt of the part is
// removed, so that the join never takes a half-replaced part for complete.
void startPart(const std::string& planFile, int part);

// The samples of a site VCF's header (the join writes the sample files).
std::vector<std::string> siteVcfSamples(const std::string& file, const futils::worker_threads& threads);

// After a part's writers: its outputs take their names followed by
// ".partK", then the receipt beside the plan. finalNames: every output
// file the part wrote, by its final name.
void finishPart(const std::string& planFile, const run_plan& plan, int part, const std::vector<std::string>& finalNames,
                long sliceSites, long written);

// The join: every part's receipt, checked against the plan and its files
// (a fault names a part that is missing, incomplete or of another plan).
std::vector<part_receipt> checkParts(const std::string& planFile, const run_plan& plan,
                                     const std::vector<std::string>& finalNames);

// Joins the parts of each output (see write/part_join) in the join step.
// textFiles: haplotype and genotype files; vcf and bgen empty when not
// asked for. A fault ends the run.
void joinOutputParts(const run_plan& plan, const std::vector<std::string>& textFiles, const std::string& vcf,
                     const std::vector<std::string>& provenance, const std::string& bgen);

// After the join's writers: the outputs take their names, the parts and
// their receipts are removed, and the run's summary goes to standard error.
void finishJoin(const std::string& planFile, const run_plan& plan, const std::vector<part_receipt>& receipts,
                const std::vector<std::string>& finalNames);

// The files a part writes for the given final outputs: each, and the
// index beside a VCF or BGEN output.
std::vector<std::string> withIndexes(const std::vector<std::string>& textFiles, const std::string& vcf,
                                     const std::string& bgen);

#endif
