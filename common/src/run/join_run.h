#ifndef RUN_JOIN_RUN_H
#define RUN_JOIN_RUN_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "join/chunk.h"
#include "join/chunk_reading.h"
#include "join/site_list.h"
#include "support/fault.h"
#include "write/junction_report.h"

// The chunk of a chunk file's reading, once the file's reading line (as
// given) and its summary are printed; the reading's fault after the
// reading line.
fault takeChunk(chunk_reading& reading, const std::string& readingLine, chunk*& out);

// The chunk files in order through readChunkFiles, each reading taken by
// take(k, reading) (which prints it), with the chunks read shown on the
// progress display. The first fault of a reading or of take.
fault readChunksShown(const std::vector<std::string>& files, int samples, const futils::worker_threads& threads,
                      const std::function<std::unique_ptr<chunk_line_parser>(std::size_t)>& makeParser,
                      const std::function<fault(std::size_t, chunk_reading&)>& take);

// The join as both programs run it: joinChunks, with its steps told on
// standard output ("Sorting the N chunks of data", "Assembling [A] with
// [B]" and junctionLines, by site index or, with byPosition, by position).
// differWord: the program's word in the message for overlaps of different
// sizes. With report, the summary of every junction is added to it, in
// join order. A junction whose chunks differ in a larger share of the
// overlap's genotypes than maxDiscordance is a fault (see checkJunction).
// With decided, every junction is added to it, in join order.
fault joinShown(std::vector<chunk*>& chunks, site_list& sites, const char* differWord,
                std::vector<junction_summary>* report, double maxDiscordance, bool byPosition,
                std::vector<junction>* decided = nullptr);

// A whole run's join: joinShown by site index, then the sites left
// unsupplied (reportUnsupplied).
fault runJoin(std::vector<chunk*>& chunks, site_list& sites, const char* differWord,
              std::vector<junction_summary>* report = nullptr, double maxDiscordance = 0.10);

// The check of one junction's discordance: a fault above maxDiscordance
// (its chunks are taken for chunks of different samples, or of the same
// samples in another order, which would scramble the result), a warning on
// standard error above kDiscordantShare (chunks that differ in more
// genotypes than chunks of the same samples do).
fault checkJunction(const junction& j, double maxDiscordance);

// A whole run's lines for the sites that no chunk supplies, and its
// warning (uncoveredWarning).
void reportUnsupplied(const site_list& sites);

// One line per site that no chunk supplies: "Site S with pos=P is
// unmapped", or, without the site's index (a part of a split run, which
// does not know the sites' numbers in the whole file), "Site with pos=P is
// unmapped".
std::string unsuppliedLines(const site_list& sites, bool withIndex);

// The warning on standard error for sites that no chunk covers; none for 0.
void uncoveredWarning(long uncovered, long sites);

// The share of an overlap's genotypes beyond which its two chunks are taken
// for chunks of different samples (see junction::genotypeDiscordance), in an
// overlap of at least kDiscordantMinimum sample-sites: the default of
// --max-discordance, and the share above which a junction is warned of.
extern const double kDiscordantShare;
extern const long long kDiscordantMinimum;

// The samples exchanged in at least one chunk, from each chunk's flags.
long exchangedSampleCount(const std::vector<const std::vector<bool>*>& exchanged);

// The line that ends a complete run on standard error: the sites of the
// site list, those written and those no chunk covers, the junctions and the
// samples exchanged at one or more of them.
std::string runSummary(const std::vector<chunk*>& chunks, const site_list& sites);
// The same line from its counts.
std::string runSummary(long sites, long written, long junctions, long exchangedSamples);
// What the summary adds for the records of other than two alleles that the
// chunks supply: "; N records of other than two alleles kept in the VCF
// alone" (or "left out" without a VCF); nothing for none.
std::string otherRecordsNote(long others, bool vcf);

#endif
