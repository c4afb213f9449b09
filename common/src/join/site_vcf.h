#ifndef JOIN_SITE_VCF_H
#define JOIN_SITE_VCF_H

#include <functional>
#include <string>
#include <vector>

#include "io/thread_pool.h"
#include "io/vcf_fields.h"
#include "join/site_list.h"
#include "support/fault.h"
#include "support/string_utils.h"

// Whether a data line with these five leading fields (CHROM, POS, ID, REF,
// ALT; see leadingFields) is a site of the join: it
// has all five and its ALT is exactly one allele, neither "." nor "0". The
// one filter of every VCF reader of the programs.
inline bool isSiteLine(const sutils::span fields[5], int count) {
    return count == 5 && sutils::keptAlt(fields[4].b, fields[4].e);
}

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
// the header), or a failed temporary storage. what: how messages name the
// file ("Site map", "Likelihoods file"); threads decompress it.
fault readSiteVcf(const std::string& file, const char* what, site_list& sites, site_vcf& out,
                  const futils::worker_threads& threads, const site_vcf_steps& steps = site_vcf_steps(),
                  const site_vcf_checks& checks = site_vcf_checks());

#endif
