#ifndef RUN_JOIN_RUN_H
#define RUN_JOIN_RUN_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "join/chunk.h"
#include "join/chunk_reading.h"
#include "write/junction_report.h"
#include "join/site_list.h"

// The chunk of a chunk file's reading, once the file's reading line (as
// given) and its summary are printed; a fault ends the run after the
// reading line.
chunk* takeChunk(chunk_reading& reading, const std::string& readingLine);

// The chunk files in order through readChunkFiles, each reading taken by
// take(k, reading) (which prints it), with the chunks read shown on the
// progress display.
void readChunksShown(const std::vector<std::string>& files, int samples, const futils::worker_threads& threads,
                     const std::function<std::unique_ptr<chunk_line_parser>(std::size_t)>& makeParser,
                     const std::function<void(std::size_t, chunk_reading&)>& take);

// The join as both programs run it: joinChunks, with its steps, the sites
// left unsupplied and any fault told on standard output; a fault ends the
// run. differWord: the program's word in the message for overlaps of
// different sizes. With report, the summary of every junction is added to
// it, in join order. A junction whose chunks differ in a larger share of the
// overlap's genotypes than maxDiscordance ends the run: its chunks are taken
// for chunks of different samples, or of the same samples in another order,
// which would scramble the result. Two warnings go to standard error: for a
// junction whose chunks differ in more genotypes than chunks of the same
// samples do (kDiscordantShare) but within maxDiscordance, and for sites
// that no chunk covers.
void runJoin(std::vector<chunk*>& chunks, site_list& sites, const char* differWord,
             std::vector<junction_summary>* report = nullptr, double maxDiscordance = 0.10);

// The check of one junction's discordance that runJoin makes: ends the run
// above maxDiscordance, warns above kDiscordantShare.
void checkJunction(const junction& j, double maxDiscordance);

// runJoin's lines for the sites that no chunk supplies, and its warning.
void reportUnsupplied(const site_list& sites);

// The share of an overlap's genotypes beyond which its two chunks are taken
// for chunks of different samples (see junction::genotypeDiscordance), in an
// overlap of at least kDiscordantMinimum sample-sites: the default of
// --max-discordance, and the share above which a junction is warned of.
extern const double kDiscordantShare;
extern const long long kDiscordantMinimum;

// The line that ends a complete run on standard error: the sites of the
// site list, those written and those no chunk covers, the junctions and the
// samples switched at one or more of them.
std::string runSummary(const std::vector<chunk*>& chunks, const site_list& sites);
// The same line from its counts.
std::string runSummary(long sites, long written, long junctions, long switchedSamples);

#endif
