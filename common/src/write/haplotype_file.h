#ifndef WRITE_HAPLOTYPE_FILE_H
#define WRITE_HAPLOTYPE_FILE_H

#include <charconv>
#include <string>
#include <vector>

#include "io/thread_pool.h"
#include "join/joined.h"
#include "join/site_list.h"
#include "support/fault.h"

// Writes the sample file that goes with a haplotype or genotype file:
// "ID_1 ID_2 missing", "0 0 0", then "NAME NAME 0" per sample.
// A fault when it cannot be written.
fault writeSampleFile(const std::string& name, const std::vector<std::string>& samples);

inline void appendInt(std::string& out, long v) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The five leading fields of a haplotype or genotype line for site s:
// chr id pos a0 a1.
inline void appendSiteFields(std::string& out, const site_list& sites, int s, const std::string& id) {
    out += sites.chroms.text(sites.chr(s));
    out += ' ';
    out += id;
    out += ' ';
    appendInt(out, sites.pos(s));
    out += ' ';
    sites.appendAlleles(out, s);
}

// Appends " a b" for each of n samples from the alleles of a written site
// (bit 2i and 2i+1 of sample i, in the order they are written).
void appendAlleles(std::string& out, const bitrows::word* alleles, int n);

// Lines are gathered into blocks of about this size before each write.
const std::size_t kWriteBlock = 1 << 20;

// Writes the haplotype file: one line per site that a chunk supplies, in
// site order. Sites without a supplying chunk were reported by the mapping
// step and are passed over. A fault when the file cannot be written or the
// spill storage fails; nothing then takes the file's name. told hears
// of the sites written after each block. The lines are formatted and
// compressed on threads.
fault writeHaplotypeFile(const std::string& name, const joined_result& joined, const futils::worker_threads& threads,
                         const sites_written& told = {});

#endif
