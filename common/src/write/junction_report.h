#ifndef WRITE_JUNCTION_REPORT_H
#define WRITE_JUNCTION_REPORT_H

#include <string>
#include <vector>

#include "join/ligation.h"
#include "join/site_list.h"
#include "support/fault.h"

// How sure the join of one junction was, in numbers: one line of the
// junction report.
struct junction_summary {
    std::string earlier, later;  // the chunk files
    int overlap = 0;             // sites the two share
    int firstPos = 0, lastPos = 0;
    int earlierLastPos = 0;      // the last position taken from the earlier chunk
    int samples = 0;
    int switched = 0;            // as the junction's "#switches=" line counts them
    int undecided = 0;           // both scores equal: kept as stored, phase across the junction unknown
    // Over the decided samples, the margin: half the difference of the two
    // scores, the informative (heterozygous in both chunks) sites by which
    // the decision won. Meaningless without decided samples.
    double medianMargin = 0;
    int minMargin = 0;
    // Sample-sites of the overlap whose genotypes differ between the two
    // chunks, and all sample-sites of the overlap.
    long long differingGenotypes = 0, sampleSites = 0;
};

junction_summary summarize(const junction& j, const site_list& sites);

// Writes the report: a header line, one tab-separated line per junction in
// join order, and a line "total" with the counts summed. A fault when it
// cannot be written; nothing then takes its name.
fault writeJunctionReport(const std::string& name, const std::vector<junction_summary>& junctions);

#endif
