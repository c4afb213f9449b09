#ifndef RUN_OUTPUTS_H
#define RUN_OUTPUTS_H

#include <string>
#include <vector>

#include "join/joined.h"
#include "write/junction_report.h"

// The outputs that both programs write alike, each announced by a line on
// standard output; a fault ends the run.

// The sample file, then the haplotype file of the joined result.
void writeHaplotypeOutputs(const std::string& sampleFile, const std::string& hapFile,
                           const std::vector<std::string>& samples, const joined_result& joined);

// The junction report (--report).
void writeReportOutput(const std::string& file, const std::vector<junction_summary>& junctions);

#endif
