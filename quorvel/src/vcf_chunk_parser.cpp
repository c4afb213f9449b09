#include "vcf_chunk_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <htslib/vcf.h>

#include "join/site_vcf.h"
#include "support/string_utils.h"

namespace {

std::uint32_t load4(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

enum class genotype_fault { none, unphased, missing, notBiallelic };

const char* faultText(genotype_fault f) {
    switch (f) {
    case genotype_fault::unphased: return "is not phased: join the phased output of the phasing program";
    case genotype_fault::missing:
        return "is missing: join the phased output of the phasing program, which has every genotype called";
    default:
        return "is not a biallelic phased genotype: begin each sample column with GT, alleles 0 and 1 as a|b "
               "(one allele for a haploid call)";
    }
}

bool isAllele(char c) { return c == '0' || c == '1'; }

// Whether two chromosome names differ only by a "chr" prefix ("chr20", "20").
bool sameBesidesChr(const std::string& a, const std::string& b) {
    auto bare = [](const std::string& n) { return n.compare(0, 3, "chr") == 0 ? n.substr(3) : n; };
    return a != b && bare(a) == bare(b);
}

// A sample field [p, fe) that is not the usual "a|b": its GT (up to the
// first ':', without the carriage return that ends a CRLF line) read into
// alleles (bit 0 the first haplotype, bit 1 the second), or the reason it
// cannot be joined. A haploid call is its allele on both haplotypes; an
// unphased homozygote carries no phase to lose, an unphased heterozygote
// or a missing allele would make the join claim a phase no input holds.
genotype_fault readOtherGenotype(const char* p, const char* fe, const char* lineEnd, unsigned& alleles,
                                 const char*& gtEnd) {
    const char* colon = (const char*)std::memchr(p, ':', fe - p);
    gtEnd = colon ? colon : fe;
    if (gtEnd == lineEnd && gtEnd > p && gtEnd[-1] == '\r') gtEnd--;
    const std::ptrdiff_t n = gtEnd - p;
    if (n == 1) {
        if (isAllele(p[0])) {
            alleles = (p[0] & 1u) * 3;
            return genotype_fault::none;
        }
        return p[0] == '.' ? genotype_fault::missing : genotype_fault::notBiallelic;
    }
    if (n != 3 || (p[1] != '|' && p[1] != '/')) return genotype_fault::notBiallelic;
    if (isAllele(p[0]) && isAllele(p[2])) {
        if (p[1] == '/' && p[0] != p[2]) return genotype_fault::unphased;
        alleles = (p[0] & 1u) | (p[2] & 1u) << 1;
        return genotype_fault::none;
    }
    // Any allele "." is a missing genotype, whatever the other one is.
    if (p[0] == '.' || p[2] == '.') return genotype_fault::missing;
    return genotype_fault::notBiallelic;
}

// A BCF genotype (the n values of one sample's GT, as htslib stores them)
// as VCF text shows it, for the messages.
template <typename T>
std::string genotypeText(const T* v, int n, T vectorEnd) {
    std::string text;
    int i = 0;
    for (; i < n && v[i] != vectorEnd; i++) {
        if (i) text += "/|"[v[i] & 1];
        const int allele = (v[i] >> 1) - 1;
        text += (v[i] >> 1) == 0 ? std::string(".") : std::to_string(allele);
    }
    return i == 0 ? std::string(".") : text;
}

// The genotype of a BCF record's sample, by the rules of readOtherGenotype
// for the text that VCF shows of it (see genotypeText): values of one
// character each, "a|b", "a/b" or one allele.
template <typename T>
genotype_fault readRecordGenotype(const T* v, int n, T vectorEnd, unsigned& alleles) {
    int ploidy = 0;
    while (ploidy < n && v[ploidy] != vectorEnd) ploidy++;
    // -1 for a missing allele, shown ".".
    auto allele = [&](int i) { return (v[i] >> 1) - 1; };
    if (ploidy == 0) return genotype_fault::missing;
    if (ploidy == 1) {
        const int a = allele(0);
        if (a == 0 || a == 1) {
            alleles = (unsigned)a * 3;
            return genotype_fault::none;
        }
        return a == -1 ? genotype_fault::missing : genotype_fault::notBiallelic;
    }
    if (ploidy != 2) return genotype_fault::notBiallelic;
    const int a = allele(0), b = allele(1);
    if ((a == 0 || a == 1) && (b == 0 || b == 1)) {
        if (!(v[1] & 1) && a != b) return genotype_fault::unphased;
        alleles = (unsigned)a | (unsigned)b << 1;
        return genotype_fault::none;
    }
    // An allele of more than one character ("10", "-65") is no genotype of
    // the text's form, missing or not.
    auto oneCharacter = [](int x) { return x >= -1 && x <= 9; };
    if (!oneCharacter(a) || !oneCharacter(b)) return genotype_fault::notBiallelic;
    if (a == -1 || b == -1) return genotype_fault::missing;
    return genotype_fault::notBiallelic;
}

// The lines of a chunk VCF: its header line, whose samples must be those of
// the likelihoods VCF, then site lines with phased GT first in each sample
// column, each found in the catalogue by position and alleles.
class vcf_chunk_line_parser : public chunk_line_parser {
public:
    vcf_chunk_line_parser(const program_run& D, const std::string& file, bool needsGp)
        : D_{D.sites, D.samples, D.sitesFromChunks() ? D.firstChunk : D.siteFile}, file_(file),
          n_((int)D.samples.size()), needsGp_(needsGp),
          // The likelihoods file's one chromosome (none when it has no sites).
          runChromosome_(D.sites.size() ? &D.sites.chroms.name(D.sites.chr(0)) : nullptr) {
        if (D.sitesFromChunks()) own_.reset(new site_list);
    }

    parsed_line parse(const std::string& line, long lineNo, bitrows::word* row) override {
        if (line.compare(0, 5, "#CHRO") == 0) return headerLine(line, lineNo);
        if (!line.empty() && line[0] == '#') return kNoRow;
        sutils::span tok[5];
        const int count = vcf_fields::leadingFields(line.data(), line.data() + line.size(), tok, 5);
        if (count == 0) return kNoRow;
        // Without the header the sample columns cannot be checked.
        if (!header_) return fault("Chunk [" + file_ + "] has no header line");
        if (count < 5) return malformed(lineNo, std::to_string(count) + " fields, at least 5 expected");
        if (!isSiteLine(tok, count)) {
            // Kept by the VCF output alone; its position tells which chunk
            // supplies it.
            int pos;
            if (sutils::parsePosition(tok[1], pos)) others_.push_back(pos);
            return kNoRow;
        }
        int s;
        if (fault f = findSite(tok, lineNo, s)) return f;
        const char* samplesStart;
        if (fault f = leadingColumns(line, lineNo, samplesStart)) return f;
        if (fault f = readGenotypes(line, lineNo, samplesStart, row)) return f;
        lastSite_ = s;
        return s;
    }

    bool readsRecords() const override { return true; }

    parsed_line parseRecord(const bcf_hdr_t* hdr, bcf1_t* rec, long lineNo, bitrows::word* row) override {
        if (!header_) return fault("Chunk [" + file_ + "] has no header line");
        if (!isSiteRecord(rec)) {
            others_.push_back((int)(rec->pos + 1));
            return kNoRow;
        }
        // The five leading fields as the text shows them, so that the site
        // is found and checked as a line's is.
        char pos[24];
        std::snprintf(pos, sizeof pos, "%lld", (long long)rec->pos + 1);
        const sutils::span tok[5] = {sutils::spanOf(bcf_hdr_id2name(hdr, rec->rid)), sutils::spanOf(pos),
                                     sutils::spanOf(rec->d.id), sutils::spanOf(rec->d.allele[0]),
                                     sutils::spanOf(rec->d.allele[1])};
        int s;
        if (fault f = findSite(tok, lineNo, s)) return f;
        if (fault f = recordFormat(hdr, rec, lineNo)) return f;
        if (fault f = recordGenotypes(rec, lineNo, row)) return f;
        lastSite_ = s;
        return s;
    }

    fault finish() override {
        if (!header_) return fault("Chunk [" + file_ + "] has no header line");
        return fault();
    }

    long long position(const std::string& line) const override {
        if (line.empty() || line[0] == '#') return -1;
        sutils::span tok[2];
        int pos;
        if (vcf_fields::leadingFields(line.data(), line.data() + line.size(), tok, 2) < 2 || !sutils::parsePosition(tok[1], pos))
            return -1;
        return pos;
    }

    std::string summary(const chunk& c) const override {
        const site_list& sites = own_ ? *own_ : D_.sites;
        return "\t[#sites = " + std::to_string(c.rowSites.size()) + ", first=" +
               std::to_string(sites.pos(c.rowSites.front())) + ", last =" +
               std::to_string(sites.pos(c.rowSites.back())) + "]\n";
    }

    void handOver(chunk& c) override {
        c.ownSites = std::move(own_);
        c.otherPositions = std::move(others_);
    }

private:
    fault malformed(long lineNo, const std::string& what) const {
        return fault("Malformed line " + std::to_string(lineNo) + " in [" + file_ + "]: " + what);
    }
    std::string where(long lineNo) const { return "Chunk [" + file_ + "] line " + std::to_string(lineNo) + ": "; }
    // How many fields the line has, for the messages.
    static long fieldCount(const std::string& line) {
        long fields = 1;
        for (char ch : line) fields += ch == '\t';
        return fields;
    }

    // The #CHROM line: its samples must be the likelihoods VCF's, in order.
    parsed_line headerLine(const std::string& line, long lineNo) {
        const std::vector<std::string>& samples = D_.samples;
        const int N = n_;
        // A CRLF line's carriage return is no part of the last name.
        const std::size_t size = line.size() - (!line.empty() && line.back() == '\r' ? 1 : 0);
        std::vector<std::string> tok = sutils::tokenize(line.substr(0, size), "\t");
        int K = tok.size() > 9 ? (int)tok.size() - 9 : 0;
        for (int k = 0; k < K && k < N; k++)
            if (tok[9 + k] != samples[k]) {
                if (own_)
                    return fault("Sample inconsistency: column " + std::to_string(10 + k) + " of chunk [" + file_ +
                                 "] line " + std::to_string(lineNo) + " names [" + tok[9 + k] +
                                 "] where the first chunk [" + D_.likelihoodsFile + "] names [" + samples[k] +
                                 "]: every chunk must hold the same samples in the same order");
                return fault("Sample inconsistency like=" + samples[k] + " post=" + tok[9 + k] + ": column " +
                                 std::to_string(10 + k) + " of chunk [" + file_ + "] line " + std::to_string(lineNo) +
                                 " names another sample than the likelihoods VCF [" + D_.likelihoodsFile +
                                 "]: a chunk must hold its samples in the same order\n",
                             true);
            }
        if (K != N) {
            return fault("Sample inconsistency in [" + file_ + "] line " + std::to_string(lineNo) + ": " +
                         std::to_string(K) + " sample columns, " + std::to_string(N) + " expected: " +
                         samplesSource() + " has " + std::to_string(N) + " samples");
        }
        header_ = true;
        return kNoRow;
    }

    // The site of a site line: of the run's chromosome, at a position, with
    // alleles of the likelihoods VCF, after the site of the line before.
    fault findSite(const sutils::span tok[5], long lineNo, int& s) {
        if (own_) return listSite(tok, lineNo, s);
        const site_list& sites = D_.sites;
        // Sites are found by position and alleles alone: a line of another
        // chromosome would be taken for one of the run's.
        if (runChromosome_ && !(tok[0].size() == runChromosome_->size() &&
                                std::equal(tok[0].b, tok[0].e, runChromosome_->data()))) {
            return fault(where(lineNo) + "chromosome [" + tok[0].str() +
                         "] is not the chromosome of the likelihoods file [" + *runChromosome_ + "]: " +
                         (sameBesidesChr(tok[0].str(), *runChromosome_)
                              ? "the same chromosome named otherwise? Name it alike in both files (bcftools "
                                "annotate --rename-chrs)"
                              : "join one chromosome per run"));
        }
        int pos;
        if (!sutils::parsePosition(tok[1], pos)) return fault(where(lineNo) + sutils::notAPosition(tok[1]));
        s = sites.find(pos, tok[3], tok[4]);
        if (s < 0) return fault("\nSite unfound in likelihoods file! pos = " + std::to_string(pos) + "\n", true);
        // The genotype pass reads each chunk once, in the likelihoods VCF's
        // order.
        if (s < lastSite_) {
            return fault(where(lineNo) + "the site at position " + std::to_string(pos) +
                         " comes before that of an earlier line (position " + std::to_string(sites.pos(lastSite_)) +
                         ") in the likelihoods VCF [" + D_.likelihoodsFile +
                         "]: sort the chunk as the likelihoods VCF is sorted");
        }
        return fault();
    }

    // A site line of a run without a likelihoods VCF: added to the chunk's
    // own list, whose sites must be of one chromosome and sorted by position
    // (the sites of all chunks are merged by position once they are read).
    fault listSite(const sutils::span tok[5], long lineNo, int& s) {
        site_list& sites = *own_;
        if (sites.size() > 0) {
            const std::string& first = sites.chroms.name(sites.chr(0));
            if (!(tok[0].size() == first.size() && std::equal(tok[0].b, tok[0].e, first.data())))
                return fault(where(lineNo) + "chromosome [" + tok[0].str() + "] is not the chromosome of its first site [" +
                             first + "]: join one chromosome per run");
        }
        int pos;
        if (!sutils::parsePosition(tok[1], pos)) return fault(where(lineNo) + sutils::notAPosition(tok[1]));
        if (sites.size() > 0 && pos < sites.pos(sites.size() - 1))
            return fault(where(lineNo) + "position " + std::to_string(pos) + " comes after position " +
                         std::to_string(sites.pos(sites.size() - 1)) + ": sort the chunk by position (bcftools sort)");
        s = sites.size();
        return sites.add(sites.chroms.find(tok[0].b, tok[0].e), tok[2], pos, tok[3], tok[4]);
    }

    // How messages name what gives the run its samples.
    std::string samplesSource() const {
        return (own_ ? "the first chunk [" : "the likelihoods VCF [") + D_.likelihoodsFile + "]";
    }

    // The nine leading columns of a site line, up to the first sample column
    // (samplesStart, one past the line's end without one): FORMAT must begin
    // with GT, as the genotypes are read from the start of each sample
    // column, and hold GP, which the genotype pass reads from every line it
    // writes.
    fault leadingColumns(const std::string& line, long lineNo, const char*& samplesStart) {
        const char* p = line.c_str();
        const char* const end = p + line.size();
        const char* format = p;
        int field = 0;  // index of the field p is at
        // p past the end (end + 1) means the line has no field left.
        for (; field < 9 && p <= end; field++) {
            if (field == 8) format = p;
            const char* tab = (const char*)std::memchr(p, '\t', end - p);
            p = tab ? tab + 1 : end + 1;
        }
        // Without samples the sample loop checks nothing, so the nine
        // leading fields are checked on their own.
        if (field < 9)
            return malformed(lineNo, std::to_string(fieldCount(line)) + " fields, at least " +
                                         std::to_string(9 + n_) + " expected");
        readFormat(format, p - 1);
        if (!lastGtFirst_)
            return fault(where(lineNo) + "FORMAT [" + lastFormat_ + "] does not begin with GT: " +
                         "begin each sample column with GT, alleles 0 and 1 as a|b (one allele for a haploid call)");
        if (needsGp_ && !lastHasGp_)
            return fault(where(lineNo) + "no GP field in FORMAT [" + lastFormat_ + "]: GP is needed for every sample");
        samplesStart = p;
        return fault();
    }

    // The genotypes of the sample columns from p on into row: one phased
    // genotype per sample, and no column more. Fields are separated by
    // single tabs here, and each sample field begins with its GT.
    fault readGenotypes(const std::string& line, long lineNo, const char* p, bitrows::word* row) const {
        const char* const end = line.c_str() + line.size();
        const int N = n_;
        const std::uint32_t phasedMask = load4("\xFE\xFF\xFE\x00"), phased = load4("0|0\0");
        for (int k = 0; k < N; k++) {
            if (p > end)
                return malformed(lineNo, std::to_string(fieldCount(line)) + " fields, at least " +
                                             std::to_string(9 + N) + " expected");
            const char* tab = (const char*)std::memchr(p, '\t', end - p);
            const char* fe = tab ? tab : end;
            unsigned alleles;
            // The usual field, "a|b" then ':' or its end, with a and b each
            // 0 or 1, in one comparison of its first four bytes: the fourth
            // is read but left out (a tab or the line's closing '\0' when
            // the field ends there), and so is the low bit of each allele,
            // the one bit in which '0' and '1' differ.
            if (fe - p >= 3 && (load4(p) & phasedMask) == phased && (fe - p == 3 || p[3] == ':')) {
                alleles = (p[0] & 1u) | (p[2] & 1u) << 1;
            } else {
                const char* gtEnd;
                const genotype_fault gf = readOtherGenotype(p, fe, end, alleles, gtEnd);
                if (gf != genotype_fault::none) {
                    return fault(where(lineNo) + "genotype [" + std::string(p, gtEnd) + "] of sample [" +
                                 D_.samples[k] + "] " + faultText(gf));
                }
            }
            row[(2 * k) >> 6] |= bitrows::word(alleles) << ((2 * k) & 63);
            p = fe + 1;
        }
        if (p <= end)
            return malformed(lineNo, std::to_string(fieldCount(line)) + " fields, " + std::to_string(9 + N) +
                                         " expected: " + samplesSource() + " has " + std::to_string(N) + " samples");
        return fault();
    }

    // The FORMAT of a record as VCF text shows it ("." for none).
    static std::string formatText(const bcf_hdr_t* hdr, const bcf1_t* rec) {
        std::string text;
        for (int i = 0; i < rec->n_fmt; i++) {
            if (i) text += ':';
            text += bcf_hdr_int2id(hdr, BCF_DT_ID, rec->d.fmt[i].id);
        }
        return rec->n_fmt ? text : ".";
    }

    // leadingColumns for a record: FORMAT begins with GT and holds GP where
    // it is needed.
    fault recordFormat(const bcf_hdr_t* hdr, const bcf1_t* rec, long lineNo) {
        // Without samples its text has no FORMAT column either.
        if (rec->n_sample == 0) return malformed(lineNo, "8 fields, at least " + std::to_string(9 + n_) + " expected");
        if (hdr != formatHeader_) {
            formatHeader_ = hdr;
            gtId_ = bcf_hdr_id2int(hdr, BCF_DT_ID, "GT");
            gpId_ = bcf_hdr_id2int(hdr, BCF_DT_ID, "GP");
        }
        const bool gtFirst = rec->n_fmt > 0 && gtId_ >= 0 && rec->d.fmt[0].id == gtId_;
        if (!gtFirst)
            return fault(where(lineNo) + "FORMAT [" + formatText(hdr, rec) + "] does not begin with GT: " +
                         "begin each sample column with GT, alleles 0 and 1 as a|b (one allele for a haploid call)");
        bool hasGp = false;
        for (int i = 0; i < rec->n_fmt && !hasGp; i++) hasGp = gpId_ >= 0 && rec->d.fmt[i].id == gpId_;
        if (needsGp_ && !hasGp)
            return fault(where(lineNo) + "no GP field in FORMAT [" + formatText(hdr, rec) +
                         "]: GP is needed for every sample");
        return fault();
    }

    // readGenotypes for a record, from GT's typed array: the common case,
    // two int8 values per sample, read here at once; any other through
    // readRecordGenotype.
    fault recordGenotypes(const bcf1_t* rec, long lineNo, bitrows::word* row) const {
        const bcf_fmt_t& gt = rec->d.fmt[0];
        const int N = n_, K = (int)rec->n_sample;
        if (gt.type == BCF_BT_INT8 && gt.n == 2 && K == N) {
            const std::uint8_t* v = gt.p;
            for (int k = 0; k < N; k++, v += 2) {
                // 2 or 3 (either phase bit) is allele 0 first, 4 or 5 allele
                // 1; phased second alleles are 3 and 5.
                const unsigned a = v[0], b = v[1];
                if (a - 2 < 4u && ((b - 3) & ~2u) == 0) {
                    const unsigned alleles = ((a >> 1) - 1) | ((b >> 1) - 1) << 1;
                    row[(2 * k) >> 6] |= bitrows::word(alleles) << ((2 * k) & 63);
                } else if (fault f = otherRecordGenotype(gt, k, lineNo, row)) {
                    return f;
                }
            }
            return fault();
        }
        for (int k = 0; k < N && k < K; k++)
            if (fault f = otherRecordGenotype(gt, k, lineNo, row)) return f;
        if (K < N)
            return malformed(lineNo, std::to_string(9 + K) + " fields, at least " + std::to_string(9 + N) + " expected");
        if (K > N)
            return malformed(lineNo, std::to_string(9 + K) + " fields, " + std::to_string(9 + N) +
                                         " expected: the likelihoods VCF [" + D_.likelihoodsFile + "] has " +
                                         std::to_string(N) + " samples");
        return fault();
    }

    // Sample k's genotype of any integer type and ploidy.
    fault otherRecordGenotype(const bcf_fmt_t& gt, int k, long lineNo, bitrows::word* row) const {
        const std::uint8_t* p = gt.p + (std::size_t)k * gt.size;
        unsigned alleles = 0;
        genotype_fault gf;
        std::string text;
        auto read = [&](auto value, auto vectorEnd) {
            typedef decltype(value) T;
            // The values in place, whatever their alignment.
            T v[64];
            const int n = std::min(gt.n, 64);
            std::memcpy(v, p, n * sizeof(T));
            gf = gt.n > 64 ? genotype_fault::notBiallelic : readRecordGenotype(v, n, (T)vectorEnd, alleles);
            if (gf != genotype_fault::none) text = genotypeText(v, n, (T)vectorEnd);
        };
        switch (gt.type) {
        case BCF_BT_INT8: read(std::int8_t(), bcf_int8_vector_end); break;
        case BCF_BT_INT16: read(std::int16_t(), bcf_int16_vector_end); break;
        case BCF_BT_INT32: read(std::int32_t(), bcf_int32_vector_end); break;
        default: gf = genotype_fault::notBiallelic; text = "?"; break;
        }
        if (gf != genotype_fault::none)
            return fault(where(lineNo) + "genotype [" + text + "] of sample [" + D_.samples[k] + "] " + faultText(gf));
        row[(2 * k) >> 6] |= bitrows::word(alleles) << ((2 * k) & 63);
        return fault();
    }

    // What the FORMAT field [b, e) holds: GT first, GP; looked at again only
    // where it differs from the last line's.
    void readFormat(const char* b, const char* e) {
        if (lastFormat_.size() == (std::size_t)(e - b) && std::equal(b, e, lastFormat_.data())) return;
        lastFormat_.assign(b, e);
        lastGtFirst_ = vcf_fields::formatIndex(b, e, "GT", 2) == 0;
        lastHasGp_ = vcf_fields::formatHasKey(b, e, "GP");
    }

    // What the reading needs of the run: the catalogue, the samples and the
    // likelihoods VCF's name.
    struct run_view {
        const site_list& sites;
        const std::vector<std::string>& samples;
        const std::string& likelihoodsFile;
    };
    const run_view D_;
    const std::string& file_;
    int n_;
    bool needsGp_;  // the genotype pass reads GP from every line
    std::unique_ptr<site_list> own_;  // without a likelihoods VCF: the chunk's own sites
    std::vector<int> others_;         // positions of the records that are no sites
    std::string lastFormat_;
    bool lastHasGp_ = false, lastGtFirst_ = false;
    int lastSite_ = -1;  // of the last site line read
    const std::string* runChromosome_;
    bool header_ = false;
    // The header that gtId_ and gpId_ are of (ids of its FORMAT keys, -1
    // where it declares none).
    const bcf_hdr_t* formatHeader_ = nullptr;
    int gtId_ = -1, gpId_ = -1;
};

}  // namespace

std::unique_ptr<chunk_line_parser> vcfChunkParser(const program_run& run, const std::string& file, bool needsGp) {
    return std::unique_ptr<chunk_line_parser>(new vcf_chunk_line_parser(run, file, needsGp));
}
