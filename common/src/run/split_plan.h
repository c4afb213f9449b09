#ifndef RUN_SPLIT_PLAN_H
#define RUN_SPLIT_PLAN_H

#include <string>
#include <vector>

#include "io/line_reader.h"
#include "support/fault.h"
#include "write/junction_report.h"

// A split run: a plan (--plan FILE) decides every junction; each part
// (--part K) writes the outputs for the sites that chunk K supplies under
// their names followed by ".partK"; the join (--join-parts) puts the parts
// together. The plan file holds what a part needs and cannot find itself.

// What identifies an input file: its size and modification time, as the
// plan saw them.
struct input_identity {
    std::string file;
    long long size = -1;
    long long mtimeNs = -1;
};

// One part: the lines of its chunk that it writes and the lines of the
// site VCF (site map or likelihoods VCF) its sites come from, and each
// sample's orientation in that chunk.
struct part_plan {
    std::string chunkFile;
    line_place rowsBegin, rowsEnd;    // not known: from the first data line, to the end
    line_place sitesBegin, sitesEnd;  // the same
    bool empty = false;               // the chunk supplies no site
    std::vector<bool> exchanged;
};

struct run_plan {
    std::string id;       // random, shared by the plan's parts
    std::string program;  // "quorvel", "dastrel"
    // The command line's options but the split run's own and --threads:
    // a part and the join must be given the same.
    std::vector<std::string> arguments;
    std::vector<input_identity> inputs;
    std::vector<part_plan> parts;
    std::vector<junction_summary> junctions;
    // The content check of the plan file as read (see planText): what each
    // receipt names, so that a part of an edited or another plan is known.
    std::string check;
};

// What a complete part leaves beside the plan (PLAN.partK), written after
// its outputs have their names: the plan it belongs to (its id and content
// check), the sites of its stretch, and each output file with its size and
// content check, so that the join copies only what the part wrote.
struct part_output {
    std::string file;
    long long size = 0;
    std::string check;  // digest::ofFile
};
struct part_receipt {
    std::string planId, planCheck;
    int part = 0;
    long sites = 0, written = 0;
    long others = 0;  // records of other than two alleles that its stretch supplies
    std::vector<part_output> outputs;
};

// The arguments that a plan, its parts and its join share: argv without
// the program name, --plan FILE, --part K, --join-parts and --threads N.
std::vector<std::string> sharedArguments(int argc, char** argv);

// The identity of a file as it is now; a fault when it cannot be looked at.
fault identify(const std::string& file, input_identity& out);
// A fault naming the first input that is not as the plan saw it.
fault checkInputs(const run_plan& plan);
// A fault when args are not the plan's arguments.
fault checkPlanArguments(const run_plan& plan, const std::vector<std::string>& args, const std::string& planFile);

// The plan as text, and back. The text ends with a check of its own
// content, so that a plan edited since it was made is refused. A fault for
// text that is not a plan, or whose check does not match.
std::string planText(const run_plan& plan);
fault parsePlan(const std::string& text, const std::string& file, run_plan& out);
fault readPlan(const std::string& file, run_plan& out);
// Writes the plan to file as an output of the run (it takes its name at the
// run's last step).
fault writePlan(const std::string& file, const run_plan& plan);

std::string receiptName(const std::string& planFile, int part);
std::string receiptText(const part_receipt& r);
// A receipt, like a plan, ends with a check of its own content. A fault
// ("damaged") for a file that is not a whole receipt, or not as written.
fault readReceipt(const std::string& file, part_receipt& out);

// A new random plan id.
std::string newPlanId();

#endif
