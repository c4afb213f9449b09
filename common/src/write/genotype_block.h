#ifndef WRITE_GENOTYPE_BLOCK_H
#define WRITE_GENOTYPE_BLOCK_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "io/vcf_fields.h"
#include "io/thread_pool.h"
#include "join/site_list.h"
#include "support/fault.h"
#include "write/site_statistics.h"

// What every block of one genotype pass reads alike, read only while the
// blocks are formatted.
struct genotype_settings {
    const site_list* sites = nullptr;
    std::size_t samples = 0;
    std::vector<char> haploid;  // per sample: never given a certain heterozygous call
    double threshold = 0;
    vcf_fields::threshold_test passes;      // the same threshold, for the quick readings
    std::string likelihoodsFile;
    std::vector<std::string> chunkFiles;  // by place in the sorted chunk list
};

// The lines of a run of likelihoods lines, and of the chunk lines of the
// written sites among them, as the calling thread read them; a worker
// thread checks and formats them. The calling thread takes the block back
// in line order and writes it, up to its first fault.
struct genotype_block : futils::ordered_jobs::job {
    struct entry {
        int sitesPassed;     // sites passed after this line (for the progress)
        int written = -1;    // its place among the written sites of the block, or -1
        int site = -1;
        int chunk = -1;      // the chunk file of the chunk line
    };
    const genotype_settings* settings = nullptr;

    std::vector<entry> entries;
    std::vector<std::string> ids;  // of the written sites, in order
    // The two lines of each written site, in order. The calling thread reads
    // every line straight into the next free one, and takes it only for a
    // written site; the strings keep their room from block to block.
    std::vector<std::string> likeLines, chunkLines;
    std::size_t textSize = 0;  // of the lines taken

    // Results.
    // The genotype lines: the first genSize characters of gen, whose size
    // is only ever raised, so that room is not cleared line after line.
    std::string gen;
    std::size_t genSize = 0;
    long long post = 0, like = 0;
    int faultAt = -1;     // entry whose checks failed
    fault failed;         // and how

    std::size_t written() const { return ids.size(); }
    std::string& nextLine(std::vector<std::string>& lines) {
        if (lines.size() == written()) lines.emplace_back();
        return lines[written()];
    }
    void run() override;
    // Empties the block for the next lines, keeping the room of its buffers.
    void clear();

private:
    // The leading fields of a written site's two lines (up to nine each)
    // and their field counts.
    struct line_pair {
        const char *like, *likeEnd, *chunk, *chunkEnd;
        std::size_t likeFields, chunkFields;
        sutils::span likeTok[9], chunkTok[9];
        int likeGl = -1, chunkGp = -1;  // places of GL and GP in FORMAT
    };
    // Room for n more characters from w on in gen.
    void room(std::size_t w, std::size_t n) {
        if (gen.size() < w + n) gen.resize(std::max(2 * gen.size(), w + n));
    }
    // Records the first fault of entry k: the check that failed, at the
    // entry's site, naming the file.
    void failCheck(std::size_t k, const std::string& file, const std::string& what);
    // Checks that the two lines of entry k are of its site and have what
    // the formatting reads; false after failCheck.
    bool checkLines(std::size_t k, line_pair& lines);
    // The genotype line of entry k; false after failCheck.
    bool formatSite(std::size_t k, const line_pair& lines);
    // Starts the genotype line of e at genSize with its site's fields, with
    // room for its samples; where the samples go.
    std::size_t beginLine(const entry& e);
    // The normalised likelihoods of a sample field of entry k's likelihoods
    // line (GL at glPlace), or " 0.333 0.333 0.333" where it has none, at w
    // in gen (w moved past them; room kept for samplesLeft more); false
    // after failCheck.
    bool appendLikelihoods(std::size_t k, const sutils::span& likeField, int glPlace, std::size_t samplesLeft,
                           std::size_t& w);
    // The genotype that the posteriors of the sample field at cp call, in
    // the forms the quick readings pass over (-1 for none), cp left at the
    // field's end; false after failCheck.
    bool calledGenotype(std::size_t k, const char*& cp, const char* ce, int gpPlace, bool haploid, int& g);
};

#endif
