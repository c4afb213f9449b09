/*
 * Boils each junction down to a few figures and prints them as a tab-separated table. summarize()
 * takes positions, counts and margins from one junction; writeJunctionReport() prints its results
 * and sums the raw counts, so that the rates of the total line weigh every sample alike instead of
 * averaging the junctions' rates.
 */
#include "write/junction_report.h"

#include <algorithm>
#include <cstdio>

#include "io/streams.h"

junction_summary summarize(const junction& j, const site_list& sites) {
    junction_summary out;
    out.earlier = j.earlier->file;
    out.later = j.later->file;
    out.overlap = j.overlap;
    out.firstPos = sites.pos(j.firstSite);
    out.lastPos = sites.pos(j.lastSite);
    out.earlierLastPos = sites.pos(j.earlierEnd);
    out.samples = j.samples();
    out.switched = j.exchangedSamples;
    out.differingGenotypes = j.differingGenotypes;
    // Widened before multiplying, so that the product is made in 64 bits.
    out.sampleSites = (long long)j.samples() * j.overlap;
    std::vector<int> margins;
    for (int i = 0; i < j.samples(); i++) {
        // Scores of 9 and 3 give a margin of 3, whichever order won. Equal scores give no margin
        // and stay out of the median and the minimum.
        const int d = j.sameOrder[i] - j.exchangedOrder[i];
        if (d == 0) out.undecided++;
        else margins.push_back((d < 0 ? -d : d) / 2);
    }
    if (!margins.empty()) {
        const std::size_t m = margins.size() / 2;
        // Leaves nothing greater than the median before place m, so for an even count the lower
        // middle value is the largest of the first m: 1, 2, 4, 9 give (4 + 2) / 2 = 3.
        std::nth_element(margins.begin(), margins.begin() + m, margins.end());
        out.medianMargin = margins[m];
        if (margins.size() % 2 == 0)
            out.medianMargin = (out.medianMargin + *std::max_element(margins.begin(), margins.begin() + m)) / 2;
        out.minMargin = *std::min_element(margins.begin(), margins.end());
    }
    return out;
}

namespace {

std::string number(double v, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// An empty whole gives 0.0000 instead of a division by zero.
std::string rate(long long part, long long all) { return number(all ? (double)part / all : 0.0, "%.4f"); }

}  // namespace

fault writeJunctionReport(const std::string& name, const std::vector<junction_summary>& junctions) {
    ofile fd;
    if (fault f = fd.open(name)) return f;
    fd << "earlier_chunk\tlater_chunk\toverlap_sites\toverlap_first_pos\toverlap_last_pos\tearlier_last_pos\t"
          "samples\tswitched\tundecided\tmedian_margin\tmin_margin\tswitch_rate\tgenotype_discordance\n";
    long long overlap = 0, samples = 0, switched = 0, undecided = 0, differing = 0, sampleSites = 0;
    for (const junction_summary& j : junctions) {
        // Without a decided sample, or without samples, the margins are still their initial 0 and
        // are printed as NA.
        const bool decided = j.undecided < j.samples;
        fd << j.earlier << '\t' << j.later << '\t' << j.overlap << '\t' << j.firstPos << '\t' << j.lastPos << '\t'
           << j.earlierLastPos << '\t' << j.samples << '\t' << j.switched << '\t' << j.undecided << '\t'
           << (decided ? number(j.medianMargin, "%g") : "NA") << '\t' << (decided ? std::to_string(j.minMargin) : "NA")
           << '\t' << rate(j.switched, j.samples) << '\t' << rate(j.differingGenotypes, j.sampleSites) << '\n';
        overlap += j.overlap;
        samples += j.samples;
        switched += j.switched;
        undecided += j.undecided;
        differing += j.differingGenotypes;
        sampleSites += j.sampleSites;
    }
    // Columns that cannot be summed, such as positions and margins, hold a dot to keep the columns
    // aligned.
    fd << "total\t.\t" << overlap << "\t.\t.\t.\t" << samples << '\t' << switched << '\t' << undecided << "\t.\t.\t"
       << rate(switched, samples) << '\t' << rate(differing, sampleSites) << '\n';
    return fd.close();
}
