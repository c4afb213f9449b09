#ifndef CHUNK_HAPLOTYPE_FILE_H
#define CHUNK_HAPLOTYPE_FILE_H

#include <charconv>
#include <iostream>
#include <string>
#include <vector>

#include "chunk/chunk.h"
#include "utils/messages.h"
#include "utils/streams.h"

// Writes the sample file that goes with a haplotype or genotype file:
// "ID_1 ID_2 missing", "0 0 0", then "NAME NAME 0" per sample.
void writeSampleFile(const std::string& name, const std::vector<std::string>& samples);

inline void appendInt(std::string& out, long v) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The five leading fields of a haplotype or genotype line: chr id pos a0 a1.
template <class Site>
void appendSiteFields(std::string& out, const Site& s) {
    appendInt(out, s.chr);
    out += ' ';
    out += s.id;
    out += ' ';
    appendInt(out, s.pos);
    out += ' ';
    out += s.a0;
    out += ' ';
    out += s.a1;
}

// The row mask that exchanges the two alleles of sample i where stored[i] is
// clear: bits 2i and 2i+1 set.
std::vector<bitrows::word> exchangeMask(const std::vector<char>& stored, int n);

// Appends " a b" for each of n samples from a chunk row, the two alleles of
// a sample exchanged where its bits of the exchange mask are set.
void appendAlleles(std::string& out, const bitrows::word* row, const bitrows::word* exchange, int n);

// Lines are gathered into blocks of about this size before each write.
const std::size_t kWriteBlock = 1 << 20;

// Writes the haplotype file: one line per site that a chunk supplies, in site
// order. stored[c][i] tells whether sample i is written in the stored order
// of chunk c. Sites without a supplying chunk were reported by the mapping
// step and are passed over.
template <class Site>
void writeHaplotypeFile(const std::string& name, const std::vector<Site*>& sites, const std::vector<chunk*>& C,
                        const std::vector<std::vector<char>>& stored, int n) {
    std::vector<std::vector<bitrows::word>> exchange;
    for (const std::vector<char>& st : stored) exchange.push_back(exchangeMask(st, n));
    ofile fd;
    msg::openOutput(fd, name);
    std::string buf;
    buf.reserve(kWriteBlock + 4 * (std::size_t)n + 256);
    for (const Site* s : sites) {
        if (s->chunk_id < 0) continue;
        appendSiteFields(buf, *s);
        appendAlleles(buf, C[s->chunk_id]->H.row(s->chunk_idx), exchange[s->chunk_id].data(), n);
        buf += '\n';
        if (buf.size() >= kWriteBlock) {
            fd.write(buf.data(), buf.size());
            buf.clear();
        }
    }
    fd.write(buf.data(), buf.size());
    msg::closeOutput(fd);
}

#endif
