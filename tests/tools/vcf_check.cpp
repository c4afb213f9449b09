// vcf_check FILE: prints a VCF or BCF file as VCF text through htslib (what
//   bcftools view prints), header first.
// vcf_check --index FILE: reads FILE.csi and checks that it answers region
//   queries with exactly the records of each range, in file order, as a
//   full read of FILE gives them. For each chromosome: the whole
//   chromosome, its first and its last record, the middle third of its
//   records, a few single records spread along it, and, at up to 60
//   places spread along the file, the two records on either side of a
//   BGZF block boundary. Exit status 1, with a line on standard error, on
//   any fault.
#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

int fault(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

struct record {
    std::string chrom;
    long beg, end;  // 0-based, end excluded
    std::string text;
};

std::string format(bcf_hdr_t* hdr, bcf1_t* rec) {
    kstring_t s = KS_INITIALIZE;
    vcf_format(hdr, rec, &s);
    std::string text(s.s ? s.s : "", s.l);
    ks_free(&s);
    return text;
}

// Records of the region, through the index.
bool query(htsFile* fp, bcf_hdr_t* hdr, hts_idx_t* idx, tbx_t* tbx, const std::string& region,
           std::vector<std::string>& out) {
    bcf1_t* rec = bcf_init();
    hts_itr_t* itr = idx ? bcf_itr_querys(idx, hdr, region.c_str()) : tbx_itr_querys(tbx, region.c_str());
    if (!itr) return false;
    kstring_t line = KS_INITIALIZE;
    int r;
    while (true) {
        if (idx) {
            r = bcf_itr_next(fp, itr, rec);
        } else {
            r = tbx_itr_next(fp, tbx, itr, &line);
            if (r >= 0 && vcf_parse(&line, hdr, rec) < 0) r = -2;
        }
        if (r < 0) break;
        out.push_back(format(hdr, rec));
    }
    ks_free(&line);
    hts_itr_destroy(itr);
    bcf_destroy(rec);
    return r == -1;
}

// A region to query: the records of chrom that overlap [beg, end), 0-based;
// the whole chromosome when end is -1.
struct range {
    std::string chrom;
    long beg, end;
    std::string text() const {
        return end < 0 ? chrom : chrom + ":" + std::to_string(beg + 1) + "-" + std::to_string(end);
    }
};

int checkIndex(const char* file) {
    htsFile* fp = hts_open(file, "r");
    if (!fp) return fault(std::string(file) + ": cannot be opened");
    bcf_hdr_t* hdr = bcf_hdr_read(fp);
    if (!hdr) return fault(std::string(file) + ": no header");
    const std::string csi = std::string(file) + ".csi";
    const bool isBcf = hts_get_format(fp)->format == bcf;
    hts_idx_t* idx = nullptr;
    tbx_t* tbx = nullptr;
    if (isBcf) idx = bcf_index_load2(file, csi.c_str());
    else tbx = tbx_index_load2(file, csi.c_str());
    if (!idx && !tbx) return fault(csi + ": cannot be loaded");

    // Every record, with the compressed block its text starts in.
    std::vector<record> all;
    std::vector<long long> block;
    std::map<std::string, std::vector<std::size_t>> byChrom;
    bcf1_t* rec = bcf_init();
    long long next = (long long)(bgzf_tell(fp->fp.bgzf) >> 16);
    while (bcf_read(fp, hdr, rec) == 0) {
        const std::string chrom = bcf_hdr_id2name(hdr, rec->rid);
        byChrom[chrom].push_back(all.size());
        all.push_back({chrom, (long)rec->pos, (long)(rec->pos + rec->rlen), format(hdr, rec)});
        block.push_back(next);
        // A record that ends its block leaves the reader at the block's end.
        next = (long long)(bgzf_tell(fp->fp.bgzf) >> 16);
    }
    bcf_destroy(rec);

    // The places where the next record starts in another block than the one
    // before it: each is queried with the last record of one block and the
    // first of the next.
    std::vector<std::size_t> boundaries;
    for (std::size_t i = 1; i < all.size(); i++)
        if (block[i] != block[i - 1] && all[i].chrom == all[i - 1].chrom) boundaries.push_back(i);

    std::vector<range> ranges;
    for (const auto& c : byChrom) {
        const std::vector<std::size_t>& at = c.second;
        ranges.push_back({c.first, 0, -1});
        for (std::size_t i : {at.front(), at.back()}) ranges.push_back({c.first, all[i].beg, all[i].beg + 1});
        ranges.push_back({c.first, all[at[at.size() / 3]].beg, all[at[(2 * at.size()) / 3]].beg + 1});
        for (std::size_t k = 1; k < 8; k++) {
            const record& r = all[at[at.size() * k / 8]];
            ranges.push_back({c.first, r.beg, r.beg + 1});
        }
    }
    const std::size_t kBoundaries = 60;
    for (std::size_t k = 0; k < std::min(kBoundaries, boundaries.size()); k++) {
        const std::size_t i = boundaries[k * boundaries.size() / std::min(kBoundaries, boundaries.size())];
        ranges.push_back({all[i].chrom, all[i - 1].beg, all[i].beg + 1});
    }

    int status = 0;
    for (const range& r : ranges) {
        std::vector<std::string> want, got;
        for (std::size_t i : byChrom[r.chrom])
            if (r.end < 0 || (all[i].beg < r.end && all[i].end > r.beg)) want.push_back(all[i].text);
        if (!query(fp, hdr, idx, tbx, r.text(), got)) {
            status = fault(csi + ": query " + r.text() + " failed");
        } else if (got != want) {
            status = fault(csi + ": query " + r.text() + " gave " + std::to_string(got.size()) + " records, " +
                           std::to_string(want.size()) + " expected");
        }
    }
    if (idx) hts_idx_destroy(idx);
    if (tbx) tbx_destroy(tbx);
    bcf_hdr_destroy(hdr);
    hts_close(fp);
    return status;
}

int print(const char* file) {
    htsFile* fp = hts_open(file, "r");
    if (!fp) return fault(std::string(file) + ": cannot be opened");
    bcf_hdr_t* hdr = bcf_hdr_read(fp);
    if (!hdr) return fault(std::string(file) + ": no header");
    kstring_t s = KS_INITIALIZE;
    bcf_hdr_format(hdr, 0, &s);
    std::fwrite(s.s, 1, s.l, stdout);
    ks_free(&s);
    bcf1_t* rec = bcf_init();
    int r;
    while ((r = bcf_read(fp, hdr, rec)) == 0) std::fputs(format(hdr, rec).c_str(), stdout);
    bcf_destroy(rec);
    bcf_hdr_destroy(hdr);
    const bool closed = hts_close(fp) == 0;
    if (r != -1 || !closed) return fault(std::string(file) + ": damaged");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    hts_set_log_level(HTS_LOG_ERROR);
    if (argc == 2) return print(argv[1]);
    // A broken index makes htslib print whole records; the faults say enough.
    hts_set_log_level(HTS_LOG_OFF);
    if (argc == 3 && !std::strcmp(argv[1], "--index")) return checkIndex(argv[2]);
    std::fprintf(stderr, "usage: vcf_check FILE | vcf_check --index FILE\n");
    return 2;
}
