#ifndef RUN_OUTPUTS_H
#define RUN_OUTPUTS_H

#include <string>
#include <vector>

#include "io/thread_pool.h"
#include "join/joined.h"
#include "write/junction_report.h"

// The outputs that both programs write alike, each announced by a line on
// standard output; each returns the writer's fault.

// The sample file (none when its name is empty: a part of a split run),
// then the haplotype file of the joined result.
fault writeHaplotypeOutputs(const std::string& sampleFile, const std::string& hapFile,
                           const std::vector<std::string>& samples, const joined_result& joined,
                           const futils::worker_threads& threads);

// A BGEN output as the command line asks for it.
struct bgen_output {
    std::string file;        // empty: no BGEN output
    std::string sampleFile;  // to write beside it; empty when another output of the run is that file
    int bits = 8;

    // file (when given) with bits per value. Its sample file is left out
    // when it has the name of one of sampleFiles, the sample files the run
    // writes anyway: they hold the same lines, and one file serves both.
    bgen_output(const char* file, int bits, const std::vector<std::string>& sampleFiles);
    // Every file it writes: FILE, FILE.bgi and the sample file; none
    // without a BGEN output.
    std::vector<std::string> files() const;
};

// The sample file of a BGEN output, when it writes one.
fault writeBgenSampleOutput(const bgen_output& bgen, const std::vector<std::string>& samples);

// The sample file, then the BGEN file of the joined haplotypes (phased)
// with its index.
fault writePhasedBgenOutputs(const bgen_output& bgen, const std::vector<std::string>& samples,
                            const joined_result& joined, const futils::worker_threads& threads);

// A sample file on its own (the join of a split run).
fault writeSampleOutput(const std::string& file, const std::vector<std::string>& samples);

// The junction report (--report).
fault writeReportOutput(const std::string& file, const std::vector<junction_summary>& junctions);

// After the last output is written: every output takes its name, in one
// step, the data files before their indexes (see
// temporary_output::commitAll). Until then no output of the run has
// replaced an earlier file, so a run stopped or failing before this keeps
// the earlier set whole.
// A part of a split run gives each output its name followed by suffix
// (".partK").
fault finishOutputs(const std::string& suffix = "");

#endif
