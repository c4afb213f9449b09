#include "run/join_run.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "join/ordering.h"
#include "run/progress.h"

// Chunks of one study differ in the overlap only where the tool imputed or
// called a genotype anew: 0.1% to 0.2% of the sample-sites of phased chunks
// whose missing genotypes were imputed, up to 5.6% of chunks imputed from a
// quarter of their sites, while a chunk of the same samples in another order
// differed from its neighbours in 17% to 26%.
const double kDiscordantShare = 0.10;
// A share of fewer sample-sites says too little: two samples over one site
// differ in half their genotypes by chance alone.
const long long kDiscordantMinimum = 100;

namespace {

// A share as a percentage with one decimal ("22.4%"), or more where one
// decimal would show a limit as 0.0%.
std::string percent(double share) {
    char text[32];
    const double p = 100 * share;
    std::snprintf(text, sizeof text, p != 0 && p < 0.1 ? "%.2g%%" : "%.1f%%", p);
    return text;
}

}  // namespace

fault takeChunk(chunk_reading& reading, const std::string& readingLine, chunk*& out) {
    std::cout << readingLine << std::flush;
    if (reading.failed) return reading.failed;
    std::cout << reading.summary << std::flush;
    out = reading.c.release();
    return fault();
}

fault readChunksShown(const std::vector<std::string>& files, int samples, const futils::worker_threads& threads,
                      const std::function<std::unique_ptr<chunk_line_parser>(std::size_t)>& makeParser,
                      const std::function<fault(std::size_t, chunk_reading&)>& take) {
    progress::step shown("Reading chunks", (long)files.size());
    fault failed;
    readChunkFiles(files, samples, threads, makeParser, [&](std::size_t k, chunk_reading& r) {
        // Once a reading fails no other is handed over: the first fault is
        // the one kept.
        if (failed) return;
        failed = take(k, r);
        progress::update((long)k + 1);
    });
    return failed;
}

fault joinShown(std::vector<chunk*>& chunks, site_list& sites, const char* differWord,
                std::vector<junction_summary>* report, double maxDiscordance, bool byPosition,
                std::vector<junction>* decided) {
    std::cout << "Sorting the " << chunks.size() << " chunks of data" << std::endl;
    join_steps steps;
    steps.joining = [&](const chunk& earlier, const chunk& later) {
        std::cout << "Assembling [" << earlier.file << "] with [" << later.file << "]" << std::endl;
    };
    steps.joined = [&](const junction& j) {
        std::cout << junctionLines(j, sites, byPosition) << std::flush;
        if (report) report->push_back(summarize(j, sites));
        if (decided) decided->push_back(j);
        return checkJunction(j, maxDiscordance);
    };
    return joinChunks(chunks, sites, steps, differWord);
}

fault runJoin(std::vector<chunk*>& chunks, site_list& sites, const char* differWord,
              std::vector<junction_summary>* report, double maxDiscordance) {
    if (fault f = joinShown(chunks, sites, differWord, report, maxDiscordance, false)) return f;
    reportUnsupplied(sites);
    return fault();
}

fault checkJunction(const junction& j, double maxDiscordance) {
    if ((long long)j.samples() * j.overlap < kDiscordantMinimum) return fault();
    const double share = j.genotypeDiscordance();
    if (share <= kDiscordantShare && share <= maxDiscordance) return fault();
    const std::string differ = "hunks [" + j.earlier->file + "] and [" + j.later->file + "] differ in " +
                               percent(share) + " of the genotypes of their " + std::to_string(j.overlap) +
                               " shared sites";
    const char* const question = ": are they of the same samples, in the same order?";
    if (share > maxDiscordance)
        return fault("C" + differ + ", more than --max-discordance allows (" + percent(maxDiscordance) + ")" +
                     question);
    std::cerr << "Warning: c" << differ << question << std::endl;
    return fault();
}

std::string unsuppliedLines(const site_list& sites, bool withIndex) {
    std::string lines;
    for (const std::pair<int, int>& gap : unsuppliedSites(sites))
        for (int s = gap.first; s < gap.second; s++)
            lines += (withIndex ? "Site " + std::to_string(s) + " with pos=" : std::string("Site with pos=")) +
                     std::to_string(sites.pos(s)) + " is unmapped\n";
    return lines;
}

void uncoveredWarning(long uncovered, long sites) {
    if (uncovered)
        std::cerr << "Warning: " << uncovered << " of " << sites
                  << " sites are covered by no chunk and left out of the outputs" << std::endl;
}

void reportUnsupplied(const site_list& sites) {
    std::cout << "Mapping sites to chunks" << std::endl;
    std::cout << "Checking mapping sites to chunks" << std::endl;
    long uncovered = 0;
    for (const std::pair<int, int>& gap : unsuppliedSites(sites)) uncovered += gap.second - gap.first;
    std::cout << unsuppliedLines(sites, true) << std::flush;
    uncoveredWarning(uncovered, sites.size());
}

long exchangedSampleCount(const std::vector<const std::vector<bool>*>& exchanged) {
    // A sample counts once, however many chunks hold it exchanged.
    std::vector<bool> any;
    for (const std::vector<bool>* flags : exchanged) {
        any.resize(std::max(any.size(), flags->size()));
        for (std::size_t i = 0; i < flags->size(); i++)
            if ((*flags)[i]) any[i] = true;
    }
    return (long)std::count(any.begin(), any.end(), true);
}

std::string runSummary(const std::vector<chunk*>& chunks, const site_list& sites) {
    long written = 0;
    for (const site_list::supply& s : sites.supplies()) written += s.end - s.first;
    std::vector<const std::vector<bool>*> exchanged;
    for (const chunk* c : chunks) exchanged.push_back(&c->exchanged);
    const long junctions = chunks.empty() ? 0 : (long)chunks.size() - 1;
    return runSummary(sites.size(), written, junctions, exchangedSampleCount(exchanged));
}

std::string otherRecordsNote(long others, bool vcf) {
    if (others == 0) return std::string();
    return "; " + std::to_string(others) + " record" + (others == 1 ? "" : "s") + " of other than two alleles" +
           (vcf ? " kept in the VCF alone" : " left out");
}

std::string runSummary(long siteCount, long written, long junctions, long samples) {
    auto counted = [](long n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
    return "Joined " + counted(siteCount, "site") + ": " + std::to_string(written) + " written, " +
           std::to_string(siteCount - written) + " not covered by any chunk; " + counted(junctions, "junction") +
           ", " + counted(samples, "sample") + " switched at a junction";
}
