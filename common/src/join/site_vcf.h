#ifndef JOIN_SITE_VCF_H
#define JOIN_SITE_VCF_H

#include <functional>
#include <string>
#include <vector>

#include <memory>

#include "io/line_reader.h"
#include "io/thread_pool.h"
#include "io/vcf_fields.h"
#include "join/site_list.h"
#include "support/fault.h"
#include "support/string_utils.h"

struct bcf1_t;

// Whether a data line with these five leading fields (CHROM, POS, ID, REF,
// ALT; see leadingFields) is a site of the join: it
// has all five and its ALT is exactly one allele, neither "." nor "0". The
// one filter of every VCF reader of the programs.
inline bool isSiteLine(const sutils::span fields[5], int count) {
    return count == 5 && sutils::keptAlt(fields[4].b, fields[4].e);
}

// The same rule for a record read through htslib, whose alleles must be
// unpacked (BCF_UN_STR): exactly one ALT allele, neither "." nor "0".
bool isSiteRecord(const bcf1_t* rec);

// What a site VCF (the site map, the likelihoods VCF) gives besides its sites.
struct site_vcf {
    std::vector<std::string> samples;  // of its #CHROM line
    std::vector<std::string> contigs;  // its ##contig lines, as they stand
};

// What a program hears of the reading while it goes on.
struct site_vcf_steps {
    std::function<void(const site_vcf&)> samplesRead;  // once the #CHROM line is read
    std::function<void(long line)> lineRead;           // after each line, with its number
};

// What a site VCF must hold on each site line beyond its five leading
// fields, where its sample columns are read again later (the likelihoods
// VCF): checked in this reading, so that no later pass meets it first.
struct site_vcf_checks {
    const char* name = nullptr;       // how these messages name the file ("Likelihoods VCF"); null: no checks
    const char* formatKey = nullptr;  // a key that FORMAT must hold ("GL")
};

// Reads a site VCF into sites (each site line in file order; then finish())
// and out. A fault for a file that cannot be opened or is damaged, a data
// line with fewer than five fields, sites of more than one chromosome, a
// site line that fails checks (no FORMAT key, not one column per sample of
// the header), or a failed spill storage. what: how messages name the
// file ("Site map", "Likelihoods file"); threads decompress it.
// With range, only its lines: a part of a split run reads its header, then
// the lines from range->begin up to, not including, range->end (a place
// not known: from the first data line, to the end).
struct site_vcf_range {
    line_place begin, end;
};
fault readSiteVcf(const std::string& file, const char* what, site_list& sites, site_vcf& out,
                  const futils::worker_threads& threads, const site_vcf_steps& steps = site_vcf_steps(),
                  const site_vcf_checks& checks = site_vcf_checks(), const site_vcf_range* range = nullptr);

// The plan's reading of a site VCF: only the stretches of positions it is
// asked to cover, in increasing order, each site added to sites with the
// places of its line and of the line after it. A stretch is reached through
// the file's index where it has one (see indexedOffset), else by reading on
// without keeping anything. The sites must come in position order.
class site_window {
public:
    site_window(const std::string& file, const char* what, site_list& sites, const futils::worker_threads& threads,
                const site_vcf_checks& checks = site_vcf_checks());
    ~site_window();
    site_window(const site_window&) = delete;
    site_window& operator=(const site_window&) = delete;

    // Reads the header into out (samples and contigs).
    fault open(site_vcf& out);
    // Adds every site at positions from to to, passing over what lies before
    // from and was not covered yet.
    fault cover(long long from, long long to);
    // The place of site s's line, and of the line after it.
    const line_place& start(int s) const { return starts_[s]; }
    const line_place& after(int s) const { return ends_[s]; }

private:
    struct state;
    std::unique_ptr<state> s_;
    std::vector<line_place> starts_, ends_;
};

#endif
