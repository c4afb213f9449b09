#ifndef RUN_PROGRAM_RUN_H
#define RUN_PROGRAM_RUN_H

#include <memory>
#include <string>
#include <vector>

#include "io/line_reader.h"
#include "io/thread_pool.h"
#include "join/chunk.h"
#include "join/chunk_reading.h"
#include "join/joined.h"
#include "join/site_list.h"
#include "join/site_vcf.h"
#include "run/join_run.h"
#include "support/fault.h"
#include "write/junction_report.h"

class program_run;
struct run_outputs;

// What sets one program apart in a run: how it names and checks its site
// VCF, reads its chunk lines, orders each sample's two haplotypes, and what
// it reads and writes besides what both programs do alike.
class program {
public:
    virtual ~program() {}

    const char* name = "";        // "dastrel": a plan names the program that made it
    const char* differWord = "";  // its word for overlaps of different sizes (see ligate)
    const char* siteWhat = "";    // how messages name the site VCF: "Site map", "Likelihoods file"
    site_vcf_checks siteChecks;   // what a site line must hold for the program's later passes
    haplotype_order order = haplotype_order::firstChunk;

    // The lines of a whole run's reading of its site VCF and chunks.
    struct reading_lines {
        const char* sites = "";      // "Reading site map in [" FILE "]"
        const char* samples = "";    // "  * #inds=" N
        const char* siteCount = "";  // "  * #sites=" N
        bool lineCounter = false;    // a counter of the lines read, every thousand, rewritten in place
        const char* chunk = "";      // "Reading haplotypes in [" FILE "]"
    } readingLines;

    // The parser of one chunk file's lines, finding sites and samples in run.
    virtual std::unique_ptr<chunk_line_parser> chunkParser(const program_run& run, const std::string& file) const = 0;
    // The files the program reads besides the site VCF and the chunks (its
    // lists), each read whole once the site VCF is read.
    virtual std::vector<std::string> ownInputs() const { return {}; }
    virtual fault readOwnInputs(program_run& run) = 0;
    // Once the site VCF's samples are read, before any of these chunks is:
    // a fault where their samples are known to be others than run.samples
    // (dastrel's chunk sample files); none by default.
    virtual fault checkChunkSamples(const program_run& run, const std::vector<std::string>& chunkFiles) const;
    // Writes the program's outputs of the joined result (run.joined()), in
    // a whole run or a part of a split run (run.part, which writes no
    // sample file); out: the outputs both programs name alike.
    virtual fault writeOutputs(program_run& run, const run_outputs& out) = 0;
};

// Everything one run holds: the site VCF's sites, samples and contig lines,
// the chunks and, with a report, the summary of each junction.
class program_run {
public:
    program_run(const program& kind, std::string siteFile, const futils::worker_threads& threads);
    ~program_run();
    program_run(const program_run&) = delete;
    program_run& operator=(const program_run&) = delete;

    const program& kind;
    const futils::worker_threads& threads;  // for every file read and written
    std::string siteFile;                   // the site map or likelihoods VCF; empty: none
    // The first chunk given: without a site VCF, its header names the
    // samples and the contigs, and the chunks' records give the sites.
    std::string firstChunk;
    bool sitesFromChunks() const { return siteFile.empty(); }
    // Its biallelic sites in reading order, found again by position and alleles.
    site_list sites;
    std::vector<std::string> samples;  // of its header, in column order
    std::vector<std::string> contigs;  // its ##contig lines, for a VCF output
    std::vector<chunk*> chunks;        // owned; sorted by their first site once joined
    std::vector<junction_summary> junctions;  // with a report
    // Per sample (or none): written in the order its chunk rows store,
    // whatever the join decided (dastrel's scaffolded samples).
    std::vector<char> storedOrder;

    // A part of a split run: it writes no sample file (the join does), and
    // its outputs' stretches begin at these places of the site VCF and of
    // its chunk (its rows end at rowsEnd); planChunks: every chunk of the
    // plan, in its order.
    struct part_stretch {
        bool is = false;
        line_place sitesBegin, rowsBegin, rowsEnd;
        std::vector<std::string> planChunks;
    } part;

    // The whole site VCF, told with the program's lines; without one, the
    // samples and contigs of the first chunk's header.
    fault readSites();
    // The chunk files in order, up to --threads of them read at once, each
    // told with the program's reading line and its parser's summary; without
    // a site VCF, their sites then merged into sites.
    fault readChunks(const std::vector<std::string>& files);
    // Without a site VCF: the samples and contigs of the first chunk.
    fault readFirstChunkHeader();
    // Sorts, joins and maps the chunks (see runJoin); with report, keeps the
    // summary of each junction in junctions.
    fault join(bool report = false, double maxDiscordance = kDiscordantShare);
    // The joined result that the writers walk, once the chunks are joined.
    joined_result joined() const;
};

#endif
