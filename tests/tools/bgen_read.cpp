// bgen_read FILE: prints a BGEN file (v1.2, layout 2, biallelic diploid
//   sites) as text, checking its layout on the way (tools/bgen_reader.h).
//   First line: "samples" and the sample IDs. Then one line per variant
//   block, tab-separated: chromosome, position, variant ID, rsid, first and
//   second allele, "phased" or "unphased", the bits B, then one field per
//   sample with its values as the stored integers (probability = value /
//   (2^B - 1)):
//     unphased  "AA,AB,BB"  all three genotypes, BB = 2^B - 1 - AA - AB
//     phased    "H1|H2"     the first allele's value on each haplotype
//     missing   "."
//   A haploid sample (ploidy 1): unphased "A,B", phased "H1".
// bgen_read --blocks FILE: one line per variant block instead: its offset
//   in the file, its size in bytes, chromosome, position, rsid, first and
//   second allele (the fields of an index row).
// Exit status 1, with a line on standard error, on any fault.
#include <cstdio>
#include <cstring>
#include <string>

#include "bgen_reader.h"

int main(int argc, char** argv) {
    const bool blocks = argc == 3 && std::strcmp(argv[1], "--blocks") == 0;
    if (argc != 2 && !blocks) {
        std::fprintf(stderr, "usage: bgen_read [--blocks] FILE\n");
        return 1;
    }
    bgen_reader::file f;
    std::string error;
    if (!bgen_reader::read(argv[argc - 1], f, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[argc - 1], error.c_str());
        return 1;
    }
    std::string line;
    if (!blocks) {
        line = "samples";
        for (const std::string& s : f.samples) line += "\t" + s;
        std::printf("%s\n", line.c_str());
    }
    for (const bgen_reader::variant& v : f.variants) {
        if (blocks) {
            std::printf("%llu\t%llu\t%s\t%u\t%s\t%s\t%s\n", (unsigned long long)v.offset, (unsigned long long)v.size,
                        v.chromosome.c_str(), v.position, v.rsid.c_str(), v.alleles[0].c_str(), v.alleles[1].c_str());
            continue;
        }
        const bgen_reader::probabilities& p = v.data;
        line = v.chromosome + "\t" + std::to_string(v.position) + "\t" + v.id + "\t" + v.rsid + "\t" + v.alleles[0] +
               "\t" + v.alleles[1] + "\t" + (p.phased ? "phased" : "unphased") + "\t" + std::to_string(p.bits);
        for (std::uint32_t i = 0; i < p.samples; i++) {
            const std::uint32_t a = p.values[p.at[i]], b = p.ploidyOf(i) == 2 ? p.values[p.at[i] + 1] : 0;
            if (p.missing(i))
                line += "\t.";
            else if (p.ploidyOf(i) == 1)
                line += "\t" + std::to_string(a) + (p.phased ? "" : "," + std::to_string(p.max() - a));
            else if (p.phased)
                line += "\t" + std::to_string(a) + "|" + std::to_string(b);
            else
                line += "\t" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(p.max() - a - b);
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
