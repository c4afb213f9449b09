#include <gtest/gtest.h>
#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../helpers/scratch_dir.h"
#include "io/temporary_output.h"
#include "io/thread_pool.h"
#include "join/joined.h"
#include "join/site_list.h"
#include "write/chunk_record_writer.h"

namespace {

const char* const kHeader = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2";

// Chunks over sites of chromosome 20, the sites' suppliers set as the
// join would leave them; the chunks themselves hold no rows, which the
// writer never reads.
class ChunkRecords : public scratch_dir {
protected:
    site_list sites;
    std::vector<std::unique_ptr<chunk>> owned;
    std::vector<chunk*> chunks;

    // VCF text from lines whose fields are separated by single blanks
    // (the meta lines as they stand).
    std::string put(const std::string& name, const std::vector<std::string>& lines) {
        std::ofstream out(path(name));
        for (const std::string& l : lines) {
            const bool meta = l.compare(0, 2, "##") == 0;
            for (char c : l) out << (c == ' ' && !meta ? '\t' : c);
            out << '\n';
        }
        return path(name);
    }
    // The same file as BCF, through htslib.
    std::string asBcf(const std::string& text, const std::string& name) {
        htsFile* in = hts_open(text.c_str(), "r");
        bcf_hdr_t* h = bcf_hdr_read(in);
        htsFile* out = hts_open(path(name).c_str(), "wb");
        EXPECT_EQ(bcf_hdr_write(out, h), 0);
        bcf1_t* r = bcf_init();
        while (bcf_read(in, h, r) == 0) EXPECT_EQ(bcf_write(out, h, r), 0);
        bcf_destroy(r);
        hts_close(out);
        bcf_hdr_destroy(h);
        hts_close(in);
        return path(name);
    }
    void addSites(const std::vector<int>& positions) {
        const int chr = sites.chroms.find("20");
        for (int p : positions) ASSERT_FALSE(sites.add(chr, "rs" + std::to_string(p), p, "A", "G"));
        sites.finish();
    }
    void addChunk(const std::string& file) {
        owned.emplace_back(new chunk(2, file.c_str()));
        chunks.push_back(owned.back().get());
    }
    // Writes the joined result with exchanged[c][i] and returns the output's
    // lines, the header's provenance aside.
    std::vector<std::string> write(const std::vector<std::vector<char>>& exchanged, const std::string& name = "o.vcf",
                                   int threads = 1) {
        futils::worker_threads pool(threads);
        joined_result joined(chunks, sites, exchanged, 2);
        chunk_record_writer w(joined, pool);
        chunk_record_writer::sources from;
        from.provenance = {"##source=test 1"};
        EXPECT_FALSE(w.open(path(name), from));
        EXPECT_FALSE(w.run());
        EXPECT_FALSE(w.close());
        EXPECT_FALSE(temporary_output::commitAll());
        std::vector<std::string> lines;
        htsFile* in = hts_open(path(name).c_str(), "r");
        bcf_hdr_t* h = bcf_hdr_read(in);
        kstring_t text = KS_INITIALIZE;
        bcf_hdr_format(h, 0, &text);
        std::string all(text.s, text.l);
        for (std::size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(all.substr(at, nl - at));
        bcf1_t* r = bcf_init();
        while (bcf_read(in, h, r) == 0) {
            text.l = 0;
            vcf_format(h, r, &text);
            lines.emplace_back(text.s, text.l - 1);
        }
        ks_free(&text);
        bcf_destroy(r);
        bcf_hdr_destroy(h);
        hts_close(in);
        return lines;
    }
    static std::vector<std::string> records(const std::vector<std::string>& lines) {
        std::vector<std::string> r;
        for (const std::string& l : lines)
            if (l[0] != '#') r.push_back(l);
        return r;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
};

}  // namespace

TEST_F(ChunkRecords, EveryFieldIsCopiedAndEachHaplotypesValuesGoWithItsAllele) {
    addSites({100, 200, 300});
    // a supplies 100 and 200, b 300; b's 200 is left to a. S2 is exchanged
    // in b: its GT alleles (phase kept), HDS pair and AP1/AP2 change places,
    // a haploid call stays as it is. The multi-allelic record at 250 is
    // a's (a owns up to 300, where b begins).
    const std::string meta[] = {
        "##fileformat=VCFv4.2",
        "##FILTER=<ID=LowQ,Description=\"Low quality\">",
        "##contig=<ID=20,length=1000>",
        "##INFO=<ID=R2,Number=1,Type=Float,Description=\"Estimated r-squared\">",
        "##INFO=<ID=AF,Number=A,Type=Float,Description=\"The chunk's own\">",
        "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">",
        "##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"Dosage\">",
        "##FORMAT=<ID=HDS,Number=2,Type=Float,Description=\"Haploid dosages\">",
        "##FORMAT=<ID=AP1,Number=A,Type=Float,Description=\"First\">",
        "##FORMAT=<ID=AP2,Number=A,Type=Float,Description=\"Second\">",
        "##FORMAT=<ID=XQ,Number=1,Type=Integer,Description=\"Something else\">",
        "##imputation=tool 4.1",
    };
    std::vector<std::string> a(std::begin(meta), std::end(meta)), b = a;
    b.insert(b.begin() + 4, "##INFO=<ID=IMP,Number=0,Type=Flag,Description=\"Imputed\">");
    b.erase(b.begin() + 1);  // b has no LowQ
    a.push_back(kHeader);
    b.push_back(kHeader);
    a.push_back("20 100 id100 A G 50 PASS R2=0.9;AF=0.3 GT:DS:HDS:AP1:AP2:XQ 0|1:1:0.1,0.9:0.1:0.9:7 1|0:1:0.8,0.2:0.8:0.2:8");
    a.push_back("20 200 id200 A G . LowQ R2=0.5 GT:DS:HDS:AP1:AP2:XQ 0|0:0:0,0:0:0:1 0:0.2:0.2:0.2:.:2");
    a.push_back("20 250 id250 A C,T 12.5 PASS . GT:XQ 0|2:3 1|2:4");
    b.push_back("20 200 b200 A G . PASS . GT:DS:HDS:AP1:AP2:XQ 0|0:0:0,0:0:0:1 0|0:0:0,0:0:0:2");
    b.push_back("20 250 b250 A C,T . PASS . GT:XQ 0|2:3 2|1:4");
    b.push_back("20 300 id300 A G 99 PASS IMP;R2=0.7 GT:DS:HDS:AP1:AP2:XQ 0|1:0.9:0.1,0.8:0.1:0.8:5 1/0:1.1:0.7,0.4:0.7:0.4:6");
    for (bool bcf : {false, true}) {
        SCOPED_TRACE(bcf ? "BCF chunks" : "VCF chunks");
        chunks.clear();
        owned.clear();
        const std::string fa = put("a.vcf", a), fb = put("b.vcf", b);
        addChunk(bcf ? asBcf(fa, "a.bcf") : fa);
        addChunk(bcf ? asBcf(fb, "b.bcf") : fb);
        sites.setSupplier(0, 0, 0);
        sites.setSupplier(1, 0, 1);
        sites.setSupplier(2, 1, 1);
        const std::vector<std::string> out = write({{0, 0}, {0, 1}}, bcf ? "o.bcf" : "o.vcf.gz", 2);
        EXPECT_EQ(records(out),
                  (std::vector<std::string>{
                      "20\t100\tid100\tA\tG\t50\tPASS\tR2=0.9;AF=0.5;AN=4;AC=2\tGT:DS:HDS:AP1:AP2:XQ\t0|1:1:0.1,0.9:0.1:0.9:7\t1|0:1:0.8,0.2:0.8:0.2:8",
                      "20\t200\tid200\tA\tG\t.\tLowQ\tR2=0.5;AN=3;AC=0;AF=0\tGT:DS:HDS:AP1:AP2:XQ\t0|0:0:0,0:0:0:1\t0:0.2:0.2:0.2:.:2",
                      "20\t250\tid250\tA\tC,T\t12.5\tPASS\tAN=4;AC=1,2;AF=0.25,0.5\tGT:XQ\t0|2:3\t1|2:4",
                      "20\t300\tid300\tA\tG\t99\tPASS\tIMP;R2=0.7;AN=4;AC=2;AF=0.5\tGT:DS:HDS:AP1:AP2:XQ\t0|1:0.9:0.1,0.8:0.1:0.8:5\t0/1:1.1:0.4,0.7:0.4:0.7:6"}));
        // The first chunk's lines, the other's declaration it lacks, and
        // the computed fields declared in place of the chunks' own.
        for (const std::string& line : a) {
            if (line.compare(0, 2, "##") == 0 && line.find("ID=AF,") == std::string::npos) {
                EXPECT_TRUE(has(out, line)) << line;
            }
        }
        EXPECT_TRUE(has(out, "##INFO=<ID=IMP,Number=0,Type=Flag,Description=\"Imputed\">"));
        EXPECT_TRUE(has(out, "##INFO=<ID=AF,Number=A,Type=Float,Description=\"ALT allele frequency: AC / AN\">"));
        EXPECT_TRUE(has(out, "##source=test 1"));
        EXPECT_EQ(out.back().find("#CHROM"), std::string::npos);
    }
}

TEST_F(ChunkRecords, RecordsComeSortedWhereTheChunksSitesInterleave) {
    // The overlap 200-400: a supplies 100, 200 and 300 (a site that b has
    // not), b 250 (one that a has not) and 400. b owns from 250 on: the
    // records that are no site (multi-allelic) are a's before 250, b's
    // from it, each once, in position order.
    addSites({100, 200, 250, 300, 400});
    const std::string fa = put("a.vcf", {"##fileformat=VCFv4.2", kHeader,
                                         "20 100 a100 A G . PASS . GT 0|1 0|1",
                                         "20 150 a150 A C,T . PASS . GT 0|2 0|1",
                                         "20 200 a200 A G . PASS . GT 0|1 0|1",
                                         "20 240 a240 A C,T . PASS . GT 0|2 0|1",
                                         "20 260 a260 A C,T . PASS . GT 0|2 0|1",
                                         "20 300 a300 A G . PASS . GT 0|1 0|1",
                                         "20 400 a400 A G . PASS . GT 0|1 0|1"});
    const std::string fb = put("b.vcf", {"##fileformat=VCFv4.2", kHeader,
                                         "20 200 b200 A G . PASS . GT 0|1 0|1",
                                         "20 240 b240 A C,T . PASS . GT 0|2 0|1",
                                         "20 250 b250 A G . PASS . GT 0|1 0|1",
                                         "20 260 b260 A C,T . PASS . GT 0|2 0|1",
                                         "20 400 b400 A G . PASS . GT 0|1 0|1",
                                         "20 450 b450 A C,T . PASS . GT 0|2 0|1"});
    addChunk(fa);
    addChunk(fb);
    sites.setSupplier(0, 0, 0);
    sites.setSupplier(1, 0, 1);
    sites.setSupplier(2, 1, 1);
    sites.setSupplier(3, 0, 2);
    sites.setSupplier(4, 1, 2);
    std::vector<std::string> ids;
    for (const std::string& r : records(write({{0, 0}, {1, 0}}, "o.bcf"))) {
        const std::size_t a = r.find('\t') + 1, b = r.find('\t', a) + 1;
        ids.push_back(r.substr(b, r.find('\t', b) - b) + " " + r.substr(r.rfind('\t', r.size() - 5) + 1));
    }
    // b's S1 exchanged: its GT alleles change places, a multi-allelic one too.
    EXPECT_EQ(ids, (std::vector<std::string>{"a100 0|1\t0|1", "a150 0|2\t0|1", "a200 0|1\t0|1", "a240 0|2\t0|1",
                                             "b250 1|0\t0|1", "b260 2|0\t0|1", "a300 0|1\t0|1", "b400 1|0\t0|1",
                                             "b450 2|0\t0|1"}));
}

TEST_F(ChunkRecords, PosteriorsGiveFrequencyAndInfoAndADosageWhereTheRecordHasNone) {
    addSites({100, 200});
    const std::string f = put("a.vcf", {"##fileformat=VCFv4.2",
                                        "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">",
                                        "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Posteriors\">",
                                        "##INFO=<ID=INFO,Number=1,Type=Float,Description=\"The chunk's own\">", kHeader,
                                        "20 100 r1 A G . PASS INFO=0.1 GT:GP 0|1:0,1,0 1|1:0,0,1",
                                        "20 150 r2 A C,T . PASS . GT:GP 0|2:0,0,0,1,0,0 1|1:0,0,1,0,0,0",
                                        "20 200 r3 A G . PASS . GT:GP 0|0:1,0,0 1:0.25,0.75"});
    addChunk(f);
    sites.setSupplier(0, 0, 0);
    sites.setSupplier(1, 0, 1);
    const std::vector<std::string> out = write({{0, 0}});
    // DS from GP (a haploid call's two as the homozygotes), AF and INFO
    // over both samples; the multi-allelic record's from its alleles.
    EXPECT_EQ(records(out), (std::vector<std::string>{
                                "20\t100\tr1\tA\tG\t.\tPASS\tINFO=1;AF=0.75\tGT:GP:DS\t0|1:0,1,0:1\t1|1:0,0,1:2",
                                "20\t150\tr2\tA\tC,T\t.\tPASS\tAN=4;AC=2,1;AF=0.5,0.25\tGT:GP\t0|2:0,0,0,1,0,0\t1|1:0,0,1,0,0,0",
                                "20\t200\tr3\tA\tG\t.\tPASS\tAF=0.375;INFO=0.2\tGT:GP:DS\t0|0:1,0,0:0\t1:0.25,0.75:1.5"}));
    EXPECT_TRUE(has(out, "##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"ALT dosage: P(het) + 2 P(hom ALT) of GP\">"));
}

TEST_F(ChunkRecords, AChunkDeclaringSomeKnownFieldsHasTheOthersAddedAsItIsRead) {
    // Beagle's header: GT and DS declared among its INFO fields, GP, HDS,
    // AP1 and AP2 not; each reading adds those to the header it reads with.
    addSites({100, 200});
    const std::string f = put("a.vcf", {"##fileformat=VCFv4.2",
                                        "##INFO=<ID=AF,Number=A,Type=Float,Description=\"Estimated\">",
                                        "##INFO=<ID=DR2,Number=A,Type=Float,Description=\"R-squared\">",
                                        "##INFO=<ID=IMP,Number=0,Type=Flag,Description=\"Imputed\">",
                                        "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">",
                                        "##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"Dose\">", kHeader,
                                        "20 100 r1 A G . PASS DR2=0.5;IMP GT:DS 0|1:1 1|1:1.9",
                                        "20 200 r2 A G . PASS DR2=1 GT:DS 0|0:0 0|1:1"});
    addChunk(f);
    sites.setSupplier(0, 0, 0);
    sites.setSupplier(1, 0, 1);
    EXPECT_EQ(records(write({{0, 0}}, "o.bcf")),
              (std::vector<std::string>{"20\t100\tr1\tA\tG\t.\tPASS\tDR2=0.5;IMP;AN=4;AC=3;AF=0.75\tGT:DS\t0|1:1\t1|1:1.9",
                                        "20\t200\tr2\tA\tG\t.\tPASS\tDR2=1;AN=4;AC=1;AF=0.25\tGT:DS\t0|0:0\t0|1:1"}));
}

TEST_F(ChunkRecords, TextParsedOnWorkerThreadsGivesTheRecordsOfOneThread) {
    // A BGEN written alone (the one case where text is parsed ahead on the
    // worker threads) from lines past the first batches, a field that only
    // a late line uses undeclared (parsed again in the reading thread, its
    // header then grown), a sample exchanged: the same bytes at any thread
    // count, each line's genotypes in their place.
    std::vector<std::string> lines = {"##fileformat=VCFv4.2", "##contig=<ID=20>",
                                      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">", kHeader};
    std::vector<int> positions;
    for (int k = 1; k <= 400; k++) {
        const int pos = 10 * k;
        positions.push_back(pos);
        const std::string info = k == 250 ? "LATE=3" : k > 250 && k % 7 == 0 ? "LATE=4" : ".";
        lines.push_back("20 " + std::to_string(pos) + " r" + std::to_string(k) + " A G . PASS " + info + " GT " +
                        (k % 3 ? "0|1 1|0" : "1|1 0|1"));
    }
    addSites(positions);
    addChunk(put("a.vcf", lines));
    for (int s = 0; s < 400; s++) sites.setSupplier(s, 0, s);
    auto bgen = [&](int threads) {
        const std::string name = "t" + std::to_string(threads) + ".bgen";
        futils::worker_threads pool(threads);
        joined_result joined(chunks, sites, {{0, 1}}, 2);
        chunk_record_writer w(joined, pool);
        chunk_record_writer::sources from;
        from.bgenFile = path(name);
        from.samples = {"S1", "S2"};
        EXPECT_FALSE(w.open("", from));
        EXPECT_FALSE(w.run());
        EXPECT_FALSE(w.close());
        EXPECT_FALSE(temporary_output::commitAll());
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string one = bgen(1);
    ASSERT_GT(one.size(), 400u * 20);
    EXPECT_EQ(bgen(2), one);
    EXPECT_EQ(bgen(4), one);
}
