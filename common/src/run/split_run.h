#ifndef RUN_SPLIT_RUN_H
#define RUN_SPLIT_RUN_H

#include <string>
#include <vector>

#include "io/thread_pool.h"
#include "run/program_run.h"
#include "run/split_plan.h"
#include "support/fault.h"

// The steps of a split run as both programs take them, each returning its
// fault. run: the program's run, whose site VCF is run.siteFile; the
// chunk files as given; ownInputs: the program's own inputs (see
// program::ownInputs), which the plan identifies with the others.

// The plan step: reads the chunks' overlaps and the sites there (through
// the inputs' indexes where they have one), decides every junction as a
// whole run does (joinShown, its lines by position), and makes the plan.
fault makePlan(program_run& run, const std::vector<std::string>& chunkFiles,
               const std::vector<std::string>& ownInputs, double maxDiscordance, bool report,
               const std::vector<std::string>& args, run_plan& plan);

// The plan of planFile read and checked: made by program, with the same
// options (args), its inputs unchanged.
fault readPlanChecked(const std::string& planFile, const char* program, const std::vector<std::string>& args,
                      run_plan& plan);

// The plan of part K (see readPlanChecked), K checked against it, the
// part's earlier receipt removed (see startPart).
fault openPart(const std::string& planFile, const char* program, const std::vector<std::string>& args, int part,
               run_plan& plan);

// Before a part reads anything: an earlier run's receipt of the part is
// removed, so that the join never takes a half-replaced part for complete.
void startPart(const std::string& planFile, int part);

// A part's reading: its stretch of the site VCF into run.sites (with the
// samples and contigs), its chunk's rows into run.chunks (with the plan's
// orientation, mapped to the sites), and run.part set for its writers.
fault readPart(program_run& run, const std::vector<std::string>& chunkFiles, const run_plan& plan, int part);

// Before the plan step reads anything: the plan, the parts' outputs
// (parted, each followed by ".partK" for K up to parts) and their receipts
// (PLAN.partK) must all be files of their own and none one of the run's
// outputs (all), else one would overwrite another.
fault checkPlanNames(const std::string& planFile, const std::vector<std::string>& all,
                     const std::vector<std::string>& parted, int parts);

// After a part's writers: its outputs take their names followed by
// ".partK", then the receipt beside the plan. finalNames: every output
// file the part wrote, by its final name.
fault finishPart(const std::string& planFile, const run_plan& plan, int part,
                 const std::vector<std::string>& finalNames, long sliceSites, long written, long others);

// The samples of a site VCF's header (the join writes the sample files).
fault siteVcfSamples(const std::string& file, const futils::worker_threads& threads,
                     std::vector<std::string>& samples);

// The join: every part's receipt, checked against the plan and its files,
// their sizes and then their contents, read on threads (a fault names a
// part that is missing, incomplete, of another plan or changed since).
fault checkReceipts(const std::string& planFile, const run_plan& plan, const std::vector<std::string>& finalNames,
                    const futils::worker_threads& threads, std::vector<part_receipt>& receipts);

// Joins the parts of each output (see write/part_join) in the join step.
// textFiles: haplotype and genotype files; vcf and bgen empty when not
// asked for.
fault joinOutputParts(const run_plan& plan, const std::vector<std::string>& textFiles, const std::string& vcf,
                      const std::vector<std::string>& provenance, const std::string& bgen);

// After the join's writers: the outputs take their names, the parts and
// their receipts are removed, and the run's summary goes to standard error
// (vcf: whether the run writes a VCF, which keeps the records of other than
// two alleles).
fault finishJoin(const std::string& planFile, const run_plan& plan, const std::vector<part_receipt>& receipts,
                 const std::vector<std::string>& finalNames, bool vcf);

// The files a part writes for the given final outputs: each, and the
// index beside a VCF or BGEN output.
std::vector<std::string> withIndexes(const std::vector<std::string>& textFiles, const std::string& vcf,
                                     const std::string& bgen);

#endif
