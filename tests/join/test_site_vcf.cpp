#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/line_reader.h"
#include "io/streams.h"
#include "io/temporary_output.h"
#include "join/site_vcf.h"

namespace fs = std::filesystem;

namespace {

class SiteVcf : public ::testing::Test {
protected:
    std::string dir;
    const futils::worker_threads threads{1};
    void SetUp() override {
        char t[] = "/tmp/site_vcf.XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }
    // The file name, written with the header and lines (written as BGZF
    // for a name ending in ".gz").
    std::string vcf(const std::string& name, const std::vector<std::string>& lines,
                    const std::string& samples = "\tS1\tS2") {
        std::string text = "##fileformat=VCFv4.2\n##contig=<ID=20,length=1000000>\n";
        text += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" + samples + "\n";
        for (const std::string& l : lines) text += l + "\n";
        const std::string path = dir + "/" + name;
        ofile out;
        EXPECT_FALSE(out.open(path));
        out << text;
        EXPECT_FALSE(out.close());
        EXPECT_FALSE(temporary_output::commitAll());
        return path;
    }
};

std::string site(int pos, const std::string& alt = "G", const std::string& format = "GT:GL",
                 const std::string& samples = "\t0/1:0,0,0\t0/0:0,0,0") {
    return "20\t" + std::to_string(pos) + "\trs" + std::to_string(pos) + "\tA\t" + alt + "\t.\tPASS\t.\t" + format +
           samples;
}

std::string listed(const site_list& sites) {
    std::string s;
    for (int k = 0; k < sites.size(); k++) s += " " + sites.id(k) + ":" + sites.a0(k) + ">" + sites.a1(k);
    return s;
}

}  // namespace

TEST_F(SiteVcf, KeepsTheBiallelicSiteLinesAndTellsTheHeader) {
    for (const char* name : {"sites.vcf", "sites.vcf.gz"}) {
        const std::string file = vcf(name, {site(100), site(200, "G,T"), site(300, "."), site(400, "0"),
                                            site(500, "<DEL>"), site(600, "C")});
        site_list sites;
        site_vcf out;
        int headers = 0;
        long lines = 0;
        site_vcf_steps steps;
        steps.samplesRead = [&](const site_vcf& v) {
            headers++;
            EXPECT_EQ(v.samples, (std::vector<std::string>{"S1", "S2"}));
        };
        steps.lineRead = [&](long l) { lines = l; };
        ASSERT_FALSE(readSiteVcf(file, "Site map", sites, out, threads, steps)) << name;
        EXPECT_EQ(listed(sites), " rs100:A>G rs500:A><DEL> rs600:A>C") << name;
        EXPECT_EQ(out.samples, (std::vector<std::string>{"S1", "S2"}));
        EXPECT_EQ(out.contigs, (std::vector<std::string>{"##contig=<ID=20,length=1000000>"}));
        EXPECT_EQ(headers, 1);
        EXPECT_EQ(lines, 9);
        EXPECT_EQ(sites.find(600, sutils::spanOf("A"), sutils::spanOf("C")), 2);
    }
}

TEST_F(SiteVcf, RefusesWhatNoLaterPassCouldRead) {
    const site_vcf_checks gl{"Likelihoods VCF", "GL"};
    struct {
        const char* name;
        std::vector<std::string> lines;
        site_vcf_checks checks;
        std::string message;  // after the file's path
    } cases[] = {
        {"chroms.vcf", {site(100), "21\t5\trs\tA\tG\t.\t.\t.\tGT\t0/0\t0/0"}, {},
         "Site map [F] holds more than one chromosome ([20] at line 4, [21] at line 5): join one chromosome per run"},
        {"short.vcf", {site(100), "20\t200\trs"}, {}, "Malformed line 5 in [F]: 3 fields, at least 5 expected"},
        {"nogl.vcf", {site(100), site(200, "G", "GT:PL")}, gl,
         "Likelihoods VCF [F] line 5: no GL field in FORMAT [GT:PL]"},
        {"columns.vcf", {site(100, "G", "GT:GL", "\t0/1:0,0,0")}, gl,
         "Likelihoods VCF [F] line 4: 1 sample columns, 2 expected: its header names 2 samples"},
    };
    for (const auto& c : cases) {
        const std::string file = vcf(c.name, c.lines);
        site_list sites;
        site_vcf out;
        std::string want = c.message;
        want.replace(want.find("[F]"), 3, "[" + file + "]");
        EXPECT_EQ(readSiteVcf(file, "Site map", sites, out, threads, {}, c.checks).message, want) << c.name;
    }
    // Without checks, the columns are not looked at.
    site_list sites;
    site_vcf out;
    EXPECT_FALSE(readSiteVcf(vcf("free.vcf", {site(100, "G", "GT:PL", "\t0/1")}), "Site map", sites, out, threads));
    EXPECT_EQ(readSiteVcf(dir + "/missing.vcf", "Site map", sites, out, threads).message,
              "Cannot open file [" + dir + "/missing.vcf]");
}

TEST_F(SiteVcf, AWindowAddsTheSitesOfItsStretchesWithTheirPlaces) {
    for (const char* name : {"w.vcf", "w.vcf.gz"}) {
        std::vector<std::string> lines;
        for (int p = 100; p <= 1000; p += 100) lines.push_back(site(p, p == 500 ? "G,T" : "G"));
        const std::string file = vcf(name, lines);
        site_list sites;
        site_window window(file, "Site map", sites, threads);
        site_vcf out;
        ASSERT_FALSE(window.open(out)) << name;
        EXPECT_EQ(out.samples, (std::vector<std::string>{"S1", "S2"}));
        ASSERT_FALSE(window.cover(200, 300));
        ASSERT_FALSE(window.cover(450, 700));
        EXPECT_EQ(listed(sites), " rs200:A>G rs300:A>G rs600:A>G rs700:A>G") << name;
        // Each site's line is found again at its place; the place after it
        // is where the next line starts.
        for (int s = 0; s < sites.size(); s++) {
            line_reader in;
            ASSERT_FALSE(in.open(file));
            std::string line;
            ASSERT_FALSE(in.seek(window.start(s))) << name << " " << s;
            ASSERT_TRUE(in.next(line));
            EXPECT_EQ(line, site(sites.pos(s))) << name;
            ASSERT_FALSE(in.seek(window.after(s)));
            ASSERT_TRUE(in.next(line));
            EXPECT_EQ(line, site(sites.pos(s) + 100, sites.pos(s) + 100 == 500 ? "G,T" : "G")) << name;
        }
    }
}
