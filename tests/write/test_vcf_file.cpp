#include <gtest/gtest.h>
#include <htslib/hts.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "join/joined.h"
#include "write/vcf_file.h"
#include "../helpers/chunk_builder.h"
#include "../helpers/scratch_dir.h"
#include "io/streams.h"
#include "io/thread_pool.h"
#include "io/unfinished_outputs.h"
#include "io/temporary_output.h"

namespace fs = std::filesystem;

namespace {

class VcfOutput : public scratch_dir {
protected:
    std::vector<std::string> files() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
};

const std::vector<std::string> kMeta = {
    "##contig=<ID=chr20>", "##contig=<ID=X>",
    "##INFO=<ID=AC,Number=A,Type=Integer,Description=\"Count\">",
    "##INFO=<ID=AF,Number=A,Type=Float,Description=\"Frequency\">",
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Phased genotype\">",
    "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">",
    "##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"Dosage\">"};
const std::vector<std::string> kSamples = {"S1", "S2", "S3"};

// Record k: its alleles as bits (sample i: bits 2i, 2i+1), GP and DS
// values, and INFO AC and AF.
struct Rec {
    const char* chrom;
    int pos;
    const char* id;
    const char* ref;
    const char* alt;
    std::uint64_t alleles;
    std::vector<float> gp;
    std::vector<float> ds;
    int ac;
    float af;
};
const std::vector<Rec> kRecs = {
    {"chr20", 100, "rs1", "A", "G", 0b100110, {1, 0, 0, 0.5f, 0.25f, 0.25f, 0, 0, 1}, {0, 0.75f, 2}, 3, 0.5f},
    {"chr20", 250, ".", "AT", "A", 0b011001, {0, 1, 0, 0.333f, 0.333f, 0.333f, 0.12346f, 0.87654f, 0},
     {1, 0.999f, 0.87654f}, 0, 0.722973f},
    {"X", 5, "rsX", "C", "<DEL>", 0b111111, {0, 0, 1, 0, 0, 1, 0, 0, 1}, {2, 2, 2}, 6, 1},
};

// Values that carry GP alone.
vcf_values withGp(const float* gp) {
    vcf_values v;
    v.gp = gp;
    return v;
}

// The first record's fault, or none.
fault writeAll(ofile& f) {
    fault first;
    for (const Rec& r : kRecs) {
        vcf_values v = withGp(r.gp.data());
        v.ds = r.ds.data();
        v.addInt("AC", r.ac);
        v.addFloat("AF", r.af);
        fault written = f.writeVcf(r.chrom, r.pos, r.id, r.ref, r.alt, &r.alleles, v);
        if (!first) first = written;
    }
    return first;
}

// The records of a VCF or BCF file as htslib reads them, checked against kRecs.
void expectRecords(const std::string& file) {
    htsFile* fp = hts_open(file.c_str(), "r");
    ASSERT_NE(fp, nullptr) << file;
    bcf_hdr_t* hdr = bcf_hdr_read(fp);
    ASSERT_NE(hdr, nullptr);
    ASSERT_EQ(bcf_hdr_nsamples(hdr), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(hdr->samples[i], kSamples[i]);
    bcf1_t* rec = bcf_init();
    int32_t* gt = nullptr;
    int32_t* ac = nullptr;
    float* gp = nullptr;
    float* ds = nullptr;
    float* af = nullptr;
    int ngt = 0, ngp = 0, nds = 0, nac = 0, naf = 0;
    for (const Rec& want : kRecs) {
        ASSERT_EQ(bcf_read(fp, hdr, rec), 0) << file;
        bcf_unpack(rec, BCF_UN_ALL);
        EXPECT_STREQ(bcf_hdr_id2name(hdr, rec->rid), want.chrom);
        EXPECT_EQ(rec->pos + 1, want.pos);
        EXPECT_STREQ(rec->d.id, want.id);
        ASSERT_EQ(rec->n_allele, 2);
        EXPECT_STREQ(rec->d.allele[0], want.ref);
        EXPECT_STREQ(rec->d.allele[1], want.alt);
        EXPECT_TRUE(bcf_float_is_missing(rec->qual));
        ASSERT_EQ(bcf_get_genotypes(hdr, rec, &gt, &ngt), 6);
        for (int b = 0; b < 6; b++) {
            EXPECT_EQ(bcf_gt_allele(gt[b]), (int)((want.alleles >> b) & 1)) << want.id << " bit " << b;
            // The second allele of each pair marks it phased.
            EXPECT_EQ(bcf_gt_is_phased(gt[b]) != 0, b % 2 == 1) << want.id << " bit " << b;
        }
        ASSERT_EQ(bcf_get_format_float(hdr, rec, "GP", &gp, &ngp), 9);
        for (int k = 0; k < 9; k++) EXPECT_EQ(gp[k], want.gp[k]) << want.id << " GP " << k;
        ASSERT_EQ(bcf_get_format_float(hdr, rec, "DS", &ds, &nds), 3);
        for (int k = 0; k < 3; k++) EXPECT_EQ(ds[k], want.ds[k]) << want.id << " DS " << k;
        ASSERT_EQ(bcf_get_info_int32(hdr, rec, "AC", &ac, &nac), 1);
        EXPECT_EQ(ac[0], want.ac);
        ASSERT_EQ(bcf_get_info_float(hdr, rec, "AF", &af, &naf), 1);
        // VCF text keeps six significant digits, which all three values fit.
        EXPECT_EQ(af[0], want.af);
    }
    EXPECT_EQ(bcf_read(fp, hdr, rec), -1);
    free(gt);
    free(gp);
    free(ds);
    free(ac);
    free(af);
    bcf_destroy(rec);
    bcf_hdr_destroy(hdr);
    hts_close(fp);
}

// The positions of the records of file in region, through index.
std::vector<int> positionsIn(const std::string& file, const std::string& index, const char* region) {
    std::vector<int> found;
    htsFile* fp = hts_open(file.c_str(), "r");
    if (!fp) return {-1};
    bcf_hdr_t* hdr = bcf_hdr_read(fp);
    hts_idx_t* idx = nullptr;
    tbx_t* tbx = nullptr;
    if (hts_get_format(fp)->format == bcf) idx = bcf_index_load2(file.c_str(), index.c_str());
    else tbx = tbx_index_load2(file.c_str(), index.c_str());
    hts_itr_t* itr = idx ? bcf_itr_querys(idx, hdr, region) : tbx ? tbx_itr_querys(tbx, region) : nullptr;
    if (!hdr || !itr) found.push_back(-1);
    bcf1_t* rec = bcf_init();
    kstring_t line = KS_INITIALIZE;
    int r = -1;
    while (itr && (r = idx ? bcf_itr_next(fp, itr, rec) : tbx_itr_next(fp, tbx, itr, &line)) >= 0) {
        if (tbx && vcf_parse(&line, hdr, rec) != 0) r = -2;
        if (r < 0) break;
        found.push_back((int)rec->pos + 1);
    }
    // A read that fails before the end is not a complete answer.
    if (r < -1) found.push_back(-1);
    ks_free(&line);
    bcf_destroy(rec);
    if (itr) hts_itr_destroy(itr);
    if (idx) hts_idx_destroy(idx);
    if (tbx) tbx_destroy(tbx);
    if (hdr) bcf_hdr_destroy(hdr);
    hts_close(fp);
    return found;
}

}  // namespace

TEST_F(VcfOutput, RecordsReadBackAsWrittenInEveryFormAndThreadCount) {
    // The form comes from the name's extension, case aside; ".bgz" is BGZF
    // as ".gz" is.
    const struct {
        const char* name;
        htsExactFormat format;
        htsCompression compression;
    } forms[] = {
        {"o.bcf", bcf, bgzf},         {"o.vcf.gz", vcf, bgzf},         {"o.vcf", vcf, no_compression},
        {"o.BCF", bcf, bgzf},         {"o.VCF.GZ", vcf, bgzf},         {"o.vcf.bgz", vcf, bgzf},
        {"o.bcf.txt", vcf, no_compression},
    };
    for (int count : {1, 2})
        for (const auto& form : forms) {
            const char* name = form.name;
            const futils::worker_threads threads(count);
            fs::remove_all(dir);
            fs::create_directory(dir);
            ofile f;
            ASSERT_FALSE(f.openVcf(path(name), kMeta, kSamples, &threads)) << name;
            const bool indexed = form.compression == bgzf;
            EXPECT_EQ(f.indexed(), indexed);
            ASSERT_FALSE(writeAll(f));
            ASSERT_FALSE(f.close()) << name;
            ASSERT_FALSE(temporary_output::commitAll());
            expectRecords(path(name));
            htsFile* written = hts_open(path(name).c_str(), "r");
            ASSERT_NE(written, nullptr) << name;
            EXPECT_EQ(hts_get_format(written)->format, form.format) << name;
            EXPECT_EQ(hts_get_format(written)->compression, form.compression) << name;
            hts_close(written);
            // Nothing else is left: the index beside a compressed file, no
            // temporary file.
            std::vector<std::string> want = {name};
            if (indexed) want.push_back(std::string(name) + ".csi");
            EXPECT_EQ(files(), want) << name << " threads " << count;
            if (!indexed) continue;
            // Readers warn about an index older than its data.
            struct stat data, index;
            ASSERT_EQ(stat(path(name).c_str(), &data), 0);
            ASSERT_EQ(stat((path(name) + ".csi").c_str(), &index), 0);
            EXPECT_GE(index.st_mtim.tv_sec * 1000000000LL + index.st_mtim.tv_nsec,
                      data.st_mtim.tv_sec * 1000000000LL + data.st_mtim.tv_nsec);
            // The index answers a region query.
            EXPECT_EQ(positionsIn(path(name), path(name) + ".csi", "chr20:200-300"), std::vector<int>{250}) << name;
        }
}

TEST_F(VcfOutput, IndexesOfManyRecordsAnswerQueriesAllAlongTheFile) {
    // More records than the writer keeps in memory for its index, on two
    // chromosomes, compressed by worker threads.
    const futils::worker_threads threads(2);
    for (const char* name : {"m.bcf", "m.vcf.gz"}) {
        ofile f;
        ASSERT_FALSE(f.openVcf(path(name), kMeta, kSamples, &threads));
        for (int k = 0; k < 50000; k++) {
            const std::uint64_t bits = (std::uint64_t)k * 2654435761u;
            ASSERT_FALSE(f.writeVcf(k < 40000 ? "chr20" : "X", 100 + 10 * (k % 40000), "rs", "A", "G", &bits, withGp(kRecs[0].gp.data())));
        }
        ASSERT_FALSE(f.close()) << name;
        ASSERT_FALSE(temporary_output::commitAll());
        const std::string file = path(name), index = file + ".csi";
        EXPECT_EQ(positionsIn(file, index, "chr20:100-100"), std::vector<int>{100}) << name;
        EXPECT_EQ(positionsIn(file, index, "chr20:400080-400200"), (std::vector<int>{400080, 400090})) << name;
        EXPECT_EQ(positionsIn(file, index, "chr20:250000-250020"), (std::vector<int>{250000, 250010, 250020})) << name;
        EXPECT_EQ(positionsIn(file, index, "X:100-110"), (std::vector<int>{100, 110})) << name;
        EXPECT_EQ(positionsIn(file, index, "X:100080-100200"), (std::vector<int>{100080, 100090})) << name;
        EXPECT_EQ(positionsIn(file, index, "chr20").size(), 40000u) << name;
        EXPECT_EQ(positionsIn(file, index, "X").size(), 10000u) << name;
    }
}

TEST_F(VcfOutput, AnIndexedOutputThatCannotBeReadBackIsIndexedWhileWritten) {
    // A named pipe: the index cannot come from the finished file, so htslib
    // makes it while writing, with the file compressed in the calling
    // thread even when there are worker threads (whose offsets htslib's
    // indexing before 1.19 gets wrong).
    const futils::worker_threads threads(2);
    for (const char* name : {"p.bcf", "p.vcf.gz"}) {
        const std::string pipe = path(name), copy = path(std::string("copy.") + name);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        std::thread reader([&] {
            std::ifstream in(pipe, std::ios::binary);
            std::ofstream out(copy, std::ios::binary);
            out << in.rdbuf();
        });
        ofile f;
        ASSERT_FALSE(f.openVcf(pipe, kMeta, kSamples, &threads));
        // Enough records for many blocks, each chromosome in one run.
        for (int k = 0; k < 100000; k++) {
            const std::uint64_t bits = (std::uint64_t)k * 2654435761u;
            ASSERT_FALSE(f.writeVcf("chr20", 100 + 10 * k, "rs", "A", "G", &bits, withGp(kRecs[0].gp.data())));
        }
        const fault closed = f.close();
        reader.join();
        ASSERT_FALSE(closed) << name;
        ASSERT_FALSE(temporary_output::commitAll());
        EXPECT_EQ(positionsIn(copy, pipe + ".csi", "chr20:29000-29050"), (std::vector<int>{29000, 29010, 29020, 29030,
                                                                                            29040, 29050}))
            << name;
        EXPECT_EQ(positionsIn(copy, pipe + ".csi", "chr20:100-100"), std::vector<int>{100}) << name;
        EXPECT_EQ(positionsIn(copy, pipe + ".csi", "chr20").size(), 100000u) << name;
    }
}

TEST_F(VcfOutput, FailuresLeaveNothingUnderTheFinalNames) {
    // A directory that does not exist.
    ofile nodir;
    EXPECT_EQ(nodir.openVcf(path("nodir/o.bcf"), kMeta, kSamples).message,
              "Cannot write file [" + path("nodir/o.bcf") + "]");
    // A header htslib refuses (a sample named twice).
    ofile twice;
    EXPECT_TRUE(twice.openVcf(path("t.bcf"), kMeta, {"S1", "S1"}));
    EXPECT_TRUE(files().empty());
    // A record on a chromosome the header lacks, and a full disk: the files
    // stay under their temporary names, which the run's fault removes.
    ofile unknown;
    ASSERT_FALSE(unknown.openVcf(path("u.vcf.gz"), kMeta, kSamples));
    const std::uint64_t bits = 0;
    const float gp[9] = {};
    // The refusal is the record's fault, and every later record's.
    const std::string refused = "Cannot write file [" + path("u.vcf.gz") + "]";
    EXPECT_EQ(unknown.writeVcf("chr1", 10, ".", "A", "C", &bits, withGp(gp)).message, refused);
    EXPECT_EQ(unknown.writeVcf("chr20", 10, ".", "A", "C", &bits, withGp(gp)).message, refused);
    EXPECT_EQ(unknown.close().message, refused);
    fs::create_symlink("/dev/full", path("full.bcf"));
    ofile full;
    ASSERT_FALSE(full.openVcf(path("full.bcf"), kMeta, kSamples));
    fault fullDisk;
    for (int k = 0; k < 2000 && !fullDisk; k++) fullDisk = writeAll(full);
    EXPECT_EQ(fullDisk.message, "Cannot write file [" + path("full.bcf") + "]");
    EXPECT_EQ(full.close().message, "Cannot write file [" + path("full.bcf") + "]");
    EXPECT_FALSE(fs::exists(path("u.vcf.gz")));
    EXPECT_FALSE(fs::exists(path("u.vcf.gz.csi")));
    unfinished::removeAll();
    EXPECT_EQ(files(), (std::vector<std::string>{"full.bcf"}));
    EXPECT_TRUE(fs::is_symlink(path("full.bcf")));
}

TEST(VcfProvenance, NamesTheProgramAndItsCommandLine) {
    char a0[] = "dastrel", a1[] = "--vcf", a2[] = "m.vcf", a3[] = "--output-vcf", a4[] = "o\nx.bcf";
    char* argv[] = {a0, a1, a2, a3, a4};
    const std::vector<std::string> lines = vcfProvenance("dastrel", "1.2.3", 5, argv);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "##source=dastrel 1.2.3");
    // A line break in an argument would end the header line.
    const std::string head = "##dastrelCommand=--vcf m.vcf --output-vcf o x.bcf; Date=";
    EXPECT_EQ(lines[1].substr(0, head.size()), head);
    EXPECT_GT(lines[1].size(), head.size() + 10);
    EXPECT_EQ(lines[1].find('\n'), std::string::npos);
}

namespace {

// Sites on chromosomes given by name, all supplied by row l of one chunk.
struct Sites {
    site_list sites;
    std::vector<chunk*> C;
    Sites(const std::vector<std::pair<const char*, int>>& list) {
        std::vector<int> rows;
        for (std::size_t l = 0; l < list.size(); l++) {
            EXPECT_FALSE(sites.add(sites.chroms.find(list[l].first), "rs", list[l].second, "A", "G"));
            sites.setSupplier(l, 0, (int)l);
            rows.push_back((int)l);
        }
        sites.finish();
        C.push_back(makeChunk("c", rows, "01"));
    }
    ~Sites() {
        for (chunk* c : C) delete c;
    }
    joined_result joined() const { return joined_result(C, sites, {{0}}, 1); }
};

}  // namespace

TEST(VcfCheck, IndexedOutputsNeedEachChromosomeInOneSortedRun) {
    // Accepted: sorted runs, equal positions, any order of chromosomes.
    Sites sorted({{"chr2", 5}, {"chr2", 5}, {"chr2", 9}, {"chr1", 1}, {"chr1", 3}});
    EXPECT_FALSE(checkVcfOutput("o.bcf", sorted.joined(), {"S1"}));
    struct Case {
        std::vector<std::pair<const char*, int>> sites;
        const char* message;
    };
    const Case bad[] = {
        {{{"chr1", 10}, {"chr1", 9}}, "Cannot index file [o.bcf]: sites not sorted (chr1:9 after chr1:10)"},
        {{{"chr1", 1}, {"chr2", 1}, {"chr1", 2}}, "Cannot index file [o.bcf]: sites not sorted (chr1:2 after chr2:1)"},
    };
    for (const Case& c : bad) {
        Sites s(c.sites);
        EXPECT_EQ(checkVcfOutput("o.bcf", s.joined(), {"S1"}).message, c.message);
        // Every name that gets an index is checked.
        for (const std::string name : {"o.BCF", "o.vcf.bgz", "o.vcf.GZ"})
            EXPECT_TRUE(checkVcfOutput(name, s.joined(), {"S1"})) << name;
        // A VCF without an index takes them as they come.
        EXPECT_FALSE(checkVcfOutput("o.vcf", s.joined(), {"S1"}));
    }
    EXPECT_EQ(checkVcfOutput("o.vcf", sorted.joined(), {"A", "B", "A"}).message,
              "Cannot write file [o.vcf]: sample [A] is named twice");
}
