/*
 * Holds the state of one run and fills it in stages: samples, contigs and sites, then the chunks
 * in file order, then their junctions, until joined() can hand out the result. The wording and the
 * chunk parser come from the program's kind, so the stages are the same for both programs. Without
 * a site file of its own, the run takes its samples from the first chunk's header and its sites
 * from the chunks once all are read.
 */
#include "run/program_run.h"

#include <iostream>

#include "join/chunk_sites.h"
#include "run/join_run.h"

// The default accepts every chunk file; a program with something to compare overrides it.
fault program::checkChunkSamples(const program_run&, const std::vector<std::string>&) const { return fault(); }

program_run::program_run(const program& kind, std::string siteFile, const futils::worker_threads& threads)
    : kind(kind), threads(threads), siteFile(std::move(siteFile)) {}

program_run::~program_run() {
    // The run owns the chunks that readChunks pushed, so pointers to them must not outlive it.
    for (chunk* c : chunks) delete c;
}

fault program_run::readFirstChunkHeader() {
    std::cout << "Reading samples in [" << firstChunk << "]" << std::endl;
    // An empty site list is enough, because the window is opened for its header alone; sites stays
    // empty until readChunks merges the chunks' sites.
    site_list none;
    site_window window(firstChunk, "Chunk", none, threads);
    site_vcf header;
    if (fault f = window.open(header)) return f;
    samples = std::move(header.samples);
    contigs = std::move(header.contigs);
    std::cout << kind.readingLines.samples << samples.size() << std::endl;
    return fault();
}

fault program_run::readSites() {
    if (sitesFromChunks()) return readFirstChunkHeader();
    const program::reading_lines& says = kind.readingLines;
    std::cout << says.sites << siteFile << "]" << std::endl;
    site_vcf vcf;
    site_vcf_steps steps;
    steps.samplesRead = [&](const site_vcf& v) { std::cout << says.samples << v.samples.size() << std::endl; };
    if (says.lineCounter)
        steps.lineRead = [](long line) {
            if (line > 1 && (line - 1) % 1000 == 0) std::cout << "\r" << line - 1 << std::flush;
        };
    if (fault f = readSiteVcf(siteFile, kind.siteWhat, sites, vcf, threads, steps, kind.siteChecks)) return f;
    samples = std::move(vcf.samples);
    contigs = std::move(vcf.contigs);
    // After a counter, the carriage return puts the total over the last number shown.
    std::cout << (says.lineCounter ? "\r" : "") << says.siteCount << sites.size() << std::endl;
    return fault();
}

fault program_run::readChunks(const std::vector<std::string>& files) {
    fault failed = readChunksShown(
        files, (int)samples.size(), threads, [&](std::size_t k) { return kind.chunkParser(*this, files[k]); },
        [&](std::size_t k, chunk_reading& r) {
            chunk* c = nullptr;
            if (fault f = takeChunk(r, kind.readingLines.chunk + files[k] + "]", c)) return f;
            // Reached in file order and after a successful take, so chunks[k] belongs to files[k].
            chunks.push_back(c);
            return fault();
        });
    // A fault leaves before the merge, which needs every chunk's sites.
    if (failed || !sitesFromChunks()) return failed;
    if (fault f = mergeChunkSites(chunks, sites)) return f;
    std::cout << "Sites of the chunks:\t" << sites.size() << std::endl;
    return fault();
}

fault program_run::join(bool report, double maxDiscordance) {
    return runJoin(chunks, sites, kind.differWord, report ? &junctions : nullptr, maxDiscordance);
}

// Builds the result from the current chunks and sites on each call, so it belongs after the join.
joined_result program_run::joined() const {
    return orientedResult(chunks, sites, (int)samples.size(), kind.order, storedOrder);
}
