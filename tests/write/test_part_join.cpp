/*
 * Joins text, VCF/BCF and BGEN parts and compares the result with the same data left undivided,
 * indexes included where the format has one. Input is made from fixed formulas, so a record has
 * the same content whether it is written into a part or into the whole. Outputs made through ofile
 * or a join take their names at temporary_output::commitAll, so parts are committed before they
 * are joined and the result is committed before it is read. For each format a second test passes
 * damaged, missing or mismatched files and expects an exact message and an unchanged directory.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/bgzf_blocks.h"
#include "io/streams.h"
#include "io/temporary_output.h"
#include "write/bgen_format.h"
#include "write/bgen_index.h"
#include "write/part_join.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a new directory of its own, so that comparing complete directory listings is
// meaningful and fixed names such as "p1" cannot clash between tests.
class PartJoin : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string that
        // holds the complete template; dir is set only once the directory exists.
        std::string t = (fs::path(::testing::TempDir()) / "part_join.XXXXXX").string();
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Sorted because a directory iterator promises no order, and two listings are compared element
    // by element.
    std::vector<std::string> files() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    // A refused join leaves the files as they were: nothing under the
    // joined names, no temporary file.
    void expectRefused(const fault& f, const std::string& message, const std::vector<std::string>& before) {
        // The message is compared first, then pending outputs are committed: a join that failed
        // but left an output waiting would now create its file, and the listing would differ from
        // the one taken before.
        EXPECT_EQ(f.message, message);
        EXPECT_FALSE(temporary_output::commitAll());
        EXPECT_EQ(files(), before);
    }
};

// Binary mode keeps the bytes as stored, compressed or not; the empty braces make the
// end-of-stream iterator.
std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Shortens a file in place to imitate an interrupted write. The file must hold at least that many
// bytes, since the subtraction is unsigned and would wrap around.
void cutEnd(const std::string& file, std::size_t bytes) {
    fs::resize_file(file, fs::file_size(file) - bytes);
}

// The text of a BGZF file, decompressed by htslib.
std::string inflated(const std::string& file) {
    BGZF* in = bgzf_open(file.c_str(), "r");
    EXPECT_NE(in, nullptr) << file;
    if (!in) return "";
    std::string text;
    char buffer[1 << 16];
    ssize_t got;
    while ((got = bgzf_read(in, buffer, sizeof buffer)) > 0) text.append(buffer, (std::size_t)got);
    // bgzf_read returns 0 at the end of the data and a negative number on an error. Both end the
    // loop, so this check is what tells a complete text from a partial one.
    EXPECT_EQ(got, 0) << file;
    bgzf_close(in);
    return text;
}

// The sizes of text of a BGZF file's blocks.
std::vector<std::uint32_t> blockTexts(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    bgzf_blocks blocks(fd, file);
    std::vector<std::uint32_t> texts;
    std::int64_t address;
    std::uint32_t text;
    // Starts true to enter the loop; afterwards next() sets it. The call that finds no further
    // block leaves text without a new size, hence the second test of found before the push.
    bool found = true;
    while (found) {
        const fault f = blocks.next(found, address, text);
        EXPECT_EQ(f.message, "") << file;
        // Leaves after the first fault, so that a reader that keeps failing cannot keep the loop
        // going; the sizes gathered so far are still returned.
        if (f) break;
        if (found) texts.push_back(text);
    }
    ::close(fd);
    return texts;
}

// Reads through ifile, so one comparison serves plain and compressed names alike. The damage check
// comes after the last byte has been read, because a fault near the end cannot be known earlier.
std::string readText(const std::string& file) {
    ifile in;
    EXPECT_FALSE(in.open(file));
    std::string all(std::istreambuf_iterator<char>(in), {});
    EXPECT_FALSE(in.damaged()) << file;
    return all;
}

}  // namespace

TEST_F(PartJoin, TextPartsJoinToTheWholeText) {
    std::vector<std::string> lines;
    for (int k = 0; k < 30000; k++)
        lines.push_back("20 rs" + std::to_string(k) + " " + std::to_string(100 + 7 * k) + " A G 0 1 1 0 1 1\n");
    // Cuts between parts, as line counts; an equal pair is an empty part.
    const std::vector<std::vector<std::size_t>> splits = {{11000, 23456}, {0, 17000, 17000}, {30000}};
    for (const char* kind : {".hap.gz", ".hap.bgz", ".gen", ".gen.bz2"})
        for (const auto& cuts : splits) {
            const std::string name = path(std::string("joined") + kind);
            std::vector<std::string> parts;
            std::string whole;
            for (std::size_t p = 0, from = 0; p <= cuts.size(); p++) {
                // The last part has no cut of its own and runs to the end of the lines.
                const std::size_t to = p < cuts.size() ? cuts[p] : lines.size();
                std::string text;
                for (std::size_t k = from; k < to; k++) text += lines[k];
                whole += text;
                parts.push_back(path("p" + std::to_string(p + 1) + kind));
                ofile out(parts.back());
                out << text;
                ASSERT_FALSE(out.close());
                from = to;
            }
            // The join opens the parts by name, so they must have taken their names first.
            ASSERT_FALSE(temporary_output::commitAll());
            ASSERT_EQ(joinTextParts(name, parts).message, "") << kind;
            // Nothing under the name before the run's outputs take theirs.
            EXPECT_FALSE(fs::exists(name));
            ASSERT_FALSE(temporary_output::commitAll());
            EXPECT_EQ(readText(name), whole) << kind << " " << cuts.size();
            if (futils::bgzfOutputName(name)) {
                // One end-of-file block, at the end: no empty block before.
                const std::vector<std::uint32_t> texts = blockTexts(name);
                // The text is about a megabyte and a BGZF block holds at most 64 KiB, so a correct
                // join has well over five blocks. The bound also makes sure that the count of
                // empty blocks below looks at a file of real size.
                ASSERT_GT(texts.size(), 5u);
                EXPECT_EQ(std::count(texts.begin(), texts.end(), 0u), 1) << kind;
                EXPECT_EQ(texts.back(), 0u);
                // The end-of-file block is 28 bytes long. Comparing the bytes shows that the last
                // block is the standard marker and not merely some block without text.
                EXPECT_EQ(bytesOf(name).substr(fs::file_size(name) - 28),
                          std::string((const char*)kBgzfEndBlock, sizeof kBgzfEndBlock));
            }
            // The next round uses the same names, possibly with fewer parts, so nothing of this
            // round may remain.
            for (const std::string& p : parts) fs::remove(p);
            fs::remove(name);
        }
}

// Each format has its own sign of completeness, and each damaged copy loses just that sign, so the
// error must come from the check for it and not from unreadable data.
TEST_F(PartJoin, TextPartsThatAreNotWholeAreRefused) {
    std::string text;
    for (int k = 0; k < 5000; k++) text += "20 rs" + std::to_string(k) + " 100 A G 0 1\n";
    for (const char* name : {"a.hap.gz", "b.hap.gz", "a.gen", "b.gen", "a.gen.bz2", "b.gen.bz2"}) {
        ofile out(path(name));
        out << text;
        ASSERT_FALSE(out.close());
    }
    ASSERT_FALSE(temporary_output::commitAll());
    // Removes exactly the BGZF end-of-file block; the blocks with text stay readable.
    cutEnd(path("b.hap.gz"), 28);
    // Removes only the final line break, which would otherwise let the next part's first line run
    // on from this part's last.
    cutEnd(path("b.gen"), 1);
    // A bzip2 stream closes with a ten-byte marker and checksum, so five bytes less leaves the
    // stream unfinished though its data blocks are complete.
    cutEnd(path("b.gen.bz2"), 5);
    // Taken after the damage is done and before any join, so it lists exactly what a refused join
    // has to leave behind.
    const std::vector<std::string> before = files();
    const struct {
        const char* name;
        std::vector<std::string> parts;
        std::string message;
    } cases[] = {
        {"j.hap.gz", {"a.hap.gz", "b.hap.gz"},
         "Damaged compressed file [" + path("b.hap.gz") + "]: it ends without the end-of-file block: cut short?"},
        {"j.hap.gz", {"a.hap.gz", "missing.hap.gz"}, "Cannot open file [" + path("missing.hap.gz") + "]"},
        // Plain gzip (here: bzip2 data) is not BGZF.
        {"j.hap.gz", {"a.gen.bz2"},
         "Damaged compressed file [" + path("a.gen.bz2") + "]: it ends without the end-of-file block: cut short?"},
        {"j.gen", {"a.gen", "b.gen"}, "Cannot join file [" + path("b.gen") + "]: it does not end with a line break: cut short?"},
        {"j.gen.bz2", {"b.gen.bz2", "a.gen.bz2"},
         "Cannot join file [" + path("b.gen.bz2") + "]: it does not end a bzip2 stream: cut short?"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> parts;
        for (const std::string& p : c.parts) parts.push_back(path(p));
        expectRefused(joinTextParts(path(c.name), parts), c.message, before);
    }
}

namespace {

// Two alleles for each of 20 samples make 40 bits, which fit in the single 64-bit word that
// writeVcf passes. More than 32 samples would need a second word there.
const int kSamples = 20;

// A site of the test chromosome: its position and the length of its REF.
struct site {
    // Counted from 1, as in VCF text. A record covers pos to pos + length - 1, so {1000000, 40000}
    // reaches 1039999.
    int pos;
    int length;
};

// Three stretches of chr20, as three parts hold them. The first ends with a
// 40 kb deletion that overlaps the first windows of the second, which
// starts in the same 16 kb window. The second ends with a lone SNP after
// five windows without records, all in the 128 kb bin 2097152-2228223; the
// third starts in that bin with a record across two of its windows, so that
// the bin is in the third part's index only.
std::vector<std::vector<site>> stretches() {
    std::vector<std::vector<site>> parts(3);
    // Ends at 999850, as the next step would be 1000000, the position of the deletion that
    // follows. Positions must keep rising within a part and from one part to the next, or the
    // files could not be indexed.
    for (int pos = 100; pos < 1000000; pos += 150) parts[0].push_back({pos, 1});
    parts[0].push_back({1000000, 40000});
    // Some records get a three-base REF, so that deletions also occur among the SNPs: 1000750 /
    // 150 is 6671, a multiple of 7, while 1000150 / 150 is 6667 and gives a SNP.
    for (int pos = 1000150; pos < 2090000; pos += 150) parts[1].push_back({pos, (pos / 150) % 7 == 0 ? 3 : 1});
    parts[1].push_back({2180000, 1});
    // Window 135 starts after position 2211840. This record covers 2211830-2211859 and so lies in
    // windows 134 and 135.
    parts[2].push_back({135 * 16384 - 10, 30});
    for (int pos = 2211900; pos < 3000000; pos += 150) parts[2].push_back({pos, 1});
    return parts;
}

// Writes sites as a VCF output named name, with provenance lines of its own.
void writeVcf(const std::string& name, const std::string& contig, const std::vector<site>& sites,
              const std::vector<std::string>& provenance, const std::string& extraLine = "") {
    std::vector<std::string> meta = {contig, "##INFO=<ID=AC,Number=A,Type=Integer,Description=\"Count\">",
                                     "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Phased genotype\">"};
    // An extra line makes the header differ from that of the other files in more than its
    // provenance.
    if (!extraLine.empty()) meta.push_back(extraLine);
    meta.insert(meta.end(), provenance.begin(), provenance.end());
    std::vector<std::string> samples;
    for (int i = 0; i < kSamples; i++) samples.push_back("S" + std::to_string(i));
    // Declared before out and so destroyed after it, which keeps the pointer given to openVcf
    // valid for as long as the output exists.
    const futils::worker_threads threads(2);
    ofile out;
    ASSERT_FALSE(out.openVcf(name, meta, samples, &threads));
    for (const site& s : sites) {
        // Derived from the position alone, so a site gets the same genotypes and AC in the whole
        // file and in its part. The unsigned product may wrap, which is well defined. AC is just a
        // value below 40, not a count of these alleles.
        const std::uint64_t alleles = (std::uint64_t)s.pos * 0x9E3779B97F4A7C15ULL;
        vcf_values values;
        values.addInt("AC", (int)(alleles % 40));
        ASSERT_FALSE(out.writeVcf("chr20", s.pos, "rs" + std::to_string(s.pos), std::string((std::size_t)s.length, 'A'),
                                  s.length > 1 ? "A" : "G", &alleles, values));
    }
    ASSERT_FALSE(out.close());
    ASSERT_FALSE(temporary_output::commitAll());
}

// The text varies with the run, so parts have unlike provenance lines. Joining must accept that
// and write the lines it is given, while any other difference between headers of parts with
// records is refused.
std::vector<std::string> provenanceOf(const std::string& run) {
    return {"##source=quorvel 1.0", "##quorvelCommand=--run " + run + "; Date=Mon Jan  1 00:00:00 2024"};
}

// Region queries of one indexed VCF: the records each finds, by position.
class region_queries {
public:
    // Opens the index that suits the format: BCF uses the index directly and sets idx_, compressed
    // VCF goes through tabix and sets tbx_. At most one of the two is set, and the other methods
    // choose their calls by it. Failures leave null pointers, so loaded() must be true before
    // find() or counts() is called.
    region_queries(const std::string& file, const std::string& index) {
        fp_ = hts_open(file.c_str(), "r");
        hdr_ = fp_ ? bcf_hdr_read(fp_) : nullptr;
        if (fp_ && hts_get_format(fp_)->format == bcf) idx_ = bcf_index_load2(file.c_str(), index.c_str());
        else if (fp_) tbx_ = tbx_index_load2(file.c_str(), index.c_str());
        rec_ = bcf_init();
    }
    ~region_queries() {
        ks_free(&line_);
        bcf_destroy(rec_);
        if (idx_) hts_idx_destroy(idx_);
        if (tbx_) tbx_destroy(tbx_);
        if (hdr_) bcf_hdr_destroy(hdr_);
        if (fp_) hts_close(fp_);
    }
    bool loaded() const { return hdr_ && (idx_ || tbx_); }
    // The positions found, -1 after a failed read.
    std::vector<int> find(const std::string& region) {
        std::vector<int> found;
        hts_itr_t* itr = idx_ ? bcf_itr_querys(idx_, hdr_, region.c_str()) : tbx_itr_querys(tbx_, region.c_str());
        // No iterator means that the region could not be looked up. The -1 keeps this apart from a
        // valid region without records, which gives an empty list.
        if (!itr) return {-1};
        int r;
        while ((r = idx_ ? bcf_itr_next(fp_, itr, rec_) : tbx_itr_next(fp_, tbx_, itr, &line_)) >= 0) {
            if (tbx_ && vcf_parse(&line_, hdr_, rec_) != 0) break;
            // htslib counts positions from 0, the sites from 1.
            found.push_back((int)rec_->pos + 1);
        }
        // An iterator returns -1 at its normal end and a lower number on an error.
        if (r < -1) found.push_back(-1);
        hts_itr_destroy(itr);
        return found;
    }
    // The index's counts of mapped and unmapped records of chr20.
    std::pair<std::uint64_t, std::uint64_t> counts() const {
        std::uint64_t mapped = 0, unmapped = 0;
        // Sequence 0 is chr20, the one contig in the headers of the whole and the joined file. The
        // tabix structure wraps the same kind of index, so one call serves both.
        hts_idx_get_stat(idx_ ? idx_ : tbx_->idx, 0, &mapped, &unmapped);
        return {mapped, unmapped};
    }

private:
    htsFile* fp_ = nullptr;
    bcf_hdr_t* hdr_ = nullptr;
    hts_idx_t* idx_ = nullptr;
    tbx_t* tbx_ = nullptr;
    bcf1_t* rec_ = nullptr;
    kstring_t line_ = KS_INITIALIZE;
};

}  // namespace

// The whole file is written with the provenance that the join is given, so header and records can
// be compared directly. Index files may differ in layout; what must agree is the answer to every
// query in the list and the record counts.
TEST_F(PartJoin, VcfPartsJoinToTheWholeFileAndItsIndex) {
    const std::vector<std::vector<site>> parts = stretches();
    std::vector<site> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    ASSERT_GT(all.size(), 15000u);
    // A contig shorter than the records: the first part's index is then a
    // level shallower than the others'. Without a length all are as deep as
    // a 2^31 contig needs.
    const struct {
        const char* contig;
        bool emptyParts;
    } cases[] = {{"##contig=<ID=chr20,length=1000000>", false}, {"##contig=<ID=chr20>", true}};
    std::vector<std::string> regions = {"chr20", "chr20:1035000-1035001", "chr20:1020000-1020100",
                                        "chr20:2129921-2211840", "chr20:2195000-2211835", "chr20:999000-1000200"};
    // Starts lie 9973 apart, less than a 16384-base window, so each window up to the last start is
    // entered at least once. The longest queries exceed a window and so touch two or more. The
    // last starts lie beyond the final record at 2999850 and must find nothing in either file.
    for (int from = 1; from < 3050000; from += 9973)
        for (int length : {1, 700, 20000}) regions.push_back("chr20:" + std::to_string(from) + "-" + std::to_string(from + length));
    for (const char* ext : {".bcf", ".vcf.gz", ".vcf"})
        for (const auto& c : cases) {
            // Both contig cases use the same names, so the directory is emptied to keep an earlier
            // part or index from being taken for a new one.
            fs::remove_all(dir);
            fs::create_directory(dir);
            const std::string whole = path(std::string("whole") + ext), name = path(std::string("joined") + ext);
            // Plain VCF has no index: the list of indexes stays empty, and comparing the bytes is
            // the entire check.
            const bool indexed = futils::vcfOutputKind(name) != 'v';
            writeVcf(whole, c.contig, all, provenanceOf("join"));
            std::vector<std::string> partFiles, indexes;
            // Numbers the parts as they are added, so an empty part in front moves the others on
            // by one. The index name is listed only for formats that have one, which keeps both
            // lists in step.
            auto part = [&](const std::vector<site>& sites, const std::string& extra) {
                partFiles.push_back(path("p" + std::to_string(partFiles.size() + 1) + ext));
                if (indexed) indexes.push_back(futils::vcfIndexName(partFiles.back()));
                writeVcf(partFiles.back(), c.contig, sites, provenanceOf(std::to_string(partFiles.size())), extra);
            };
            // An empty part may have another header: no record points into it.
            if (c.emptyParts) part({}, "##contig=<ID=chr21>");
            part(parts[0], "");
            if (c.emptyParts) part({}, "");
            part(parts[1], "");
            part(parts[2], "");
            ASSERT_EQ(joinVcfParts(name, partFiles, indexes, provenanceOf("join")).message, "") << ext;
            ASSERT_FALSE(temporary_output::commitAll());
            if (!indexed) {
                EXPECT_EQ(bytesOf(name), bytesOf(whole));
                continue;
            }
            // The same header and records, byte for byte once decompressed.
            EXPECT_EQ(inflated(name), inflated(whole)) << ext << " " << c.contig;
            // The same queries go to both files, so the whole file's index serves as the reference
            // and no expected lists are needed for the hundreds of regions.
            region_queries joined(name, futils::vcfIndexName(name)), reference(whole, futils::vcfIndexName(whole));
            ASSERT_TRUE(joined.loaded()) << ext;
            ASSERT_TRUE(reference.loaded());
            EXPECT_EQ(joined.counts(), reference.counts());
            // A record that spans several windows, such as the deletion, still counts once.
            EXPECT_EQ(joined.counts().first, all.size());
            for (const std::string& region : regions)
                ASSERT_EQ(joined.find(region), reference.find(region)) << ext << " " << c.contig << " " << region;
            // The first part's deletion, found from the second part's windows.
            EXPECT_EQ(joined.find("chr20:1035000-1035001"), std::vector<int>{1000000});
            // The second part's lone SNP, before the bin the third part has.
            const std::vector<int> lone = joined.find("chr20:2129921-2211840");
            EXPECT_EQ(lone, (std::vector<int>{2180000, 2211830})) << ext;
        }
}

TEST_F(PartJoin, VcfPartsThatCannotBeJoinedAreRefused) {
    const std::vector<std::vector<site>> parts = stretches();
    const std::string contig = "##contig=<ID=chr20>";
    for (const char* ext : {".bcf", ".vcf.gz"}) {
        fs::remove_all(dir);
        fs::create_directory(dir);
        auto name = [&](const std::string& base) { return path(base + ext); };
        writeVcf(name("a"), contig, parts[0], provenanceOf("a"));
        writeVcf(name("b"), contig, parts[1], provenanceOf("b"));
        writeVcf(name("other"), contig, parts[1], provenanceOf("b"), "##INFO=<ID=AF,Number=A,Type=Float,Description=\"F\">");
        writeVcf(name("cut"), contig, parts[1], provenanceOf("b"));
        cutEnd(name("cut"), 28);
        // The same text in one BGZF stream: the records share the header's block.
        {
            // Writing header and records in one go lets a block hold the end of the header and the
            // first records. A join that copies whole blocks cannot then drop this header without
            // decompressing records.
            const std::string text = inflated(name("b"));
            BGZF* out = bgzf_open(name("shared").c_str(), "w");
            ASSERT_EQ(bgzf_write(out, text.data(), text.size()), (ssize_t)text.size());
            ASSERT_EQ(bgzf_close(out), 0);
            // An index has to be present under the expected name, so that the message is about the
            // blocks and not about a missing file.
            fs::copy_file(name("b") + ".csi", name("shared") + ".csi");
        }
        const std::vector<std::string> before = files();
        const struct {
            std::vector<std::string> parts, indexes;
            std::string message;
        } cases[] = {
            {{"cut"}, {"cut.csi"}, "Damaged compressed file [" + name("cut") + "]: it ends without the end-of-file block: cut short?"},
            {{"a", "other"}, {"a.csi", "other.csi"},
             "Cannot join file [" + name("other") + "]: its header differs from that of [" + name("a") + "]"},
            {{"a", "missing"}, {"a.csi", "missing.csi"}, "Cannot open file [" + name("missing") + "]"},
            {{"a", "b"}, {"a.csi", "missing.csi"}, "Cannot open file [" + name("missing") + ".csi]"},
            {{"a", "b"}, {"b.csi", "a.csi"}, "Cannot join file [" + name("b") + ".csi]: it is not the index of [" + name("a") + "]"},
            {{"a", "shared"}, {"a.csi", "shared.csi"},
             "Cannot join file [" + name("shared") + "]: its records do not start on a block of their own"},
        };
        for (const auto& c : cases) {
            std::vector<std::string> partFiles, indexes;
            for (const std::string& p : c.parts) partFiles.push_back(name(p));
            for (const std::string& p : c.indexes) {
                // The format's extension goes before the index suffix: "a.csi" is split into "a"
                // and ".csi" and becomes "a.bcf.csi" or "a.vcf.gz.csi".
                const std::size_t dot = p.find('.');
                indexes.push_back(name(p.substr(0, dot)) + p.substr(dot));
            }
            expectRefused(joinVcfParts(name("joined"), partFiles, indexes, provenanceOf("join")), c.message, before);
        }
    }
}

namespace {

// A BGEN file and its index written with the BGEN encoding, as the BGEN
// writer writes them, of variants [from, to) of a test chromosome.
void writeBgen(const std::string& file, const std::vector<std::string>& samples, int from, int to) {
    std::string bytes;
    ASSERT_FALSE(bgen::encodeFileStart(samples, (std::uint32_t)(to - from), bytes));
    bgen_index index;
    ASSERT_FALSE(index.open(file + ".bgi"));
    bgen::probability_block block;
    for (int k = from; k < to; k++) {
        // One bit an allele, rounded up to full words: 300 samples need 600 bits, and (600 + 63) /
        // 64 gives 10 words.
        std::vector<std::uint64_t> alleles((2 * samples.size() + 63) / 64);
        // The product is formed first and then shifted by w, so the words of a variant differ.
        // With k + 1 variant 0 does not get all zeros.
        for (std::size_t w = 0; w < alleles.size(); w++) alleles[w] = (std::uint64_t)(k + 1) * 0x9E3779B97F4A7C15ULL >> w;
        ASSERT_FALSE(bgen::packPhased(alleles.data(), samples.size(), 8, block.packed));
        ASSERT_FALSE(bgen::compress(block));
        // Taken before the variant is appended: the index needs the block's start, and the growth
        // from here is its size.
        const std::size_t at = bytes.size();
        const std::string id = "rs" + std::to_string(k), chrom = "20", ref = "A", alt = k % 5 ? "G" : "GT";
        ASSERT_FALSE(bgen::appendVariant({chrom, (std::uint32_t)(100 + 10 * k), id, ref, alt}, block, bytes));
        ASSERT_FALSE(index.add(chrom, (std::uint32_t)(100 + 10 * k), id, ref, alt, at, bytes.size() - at));
    }
    // The stream is a temporary that closes at the end of this statement, so the data is on disk
    // before stat reads the modification time that goes into the index.
    std::ofstream(file, std::ios::binary) << bytes;
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    ASSERT_FALSE(index.finish(file, bytes.size(), st.st_mtime, bytes));
}

// Returns each value as bytes, so that numbers, text and binary columns compare in one way; SQLite
// turns an integer into its decimal text when it is read as a blob.
std::vector<std::vector<std::string>> rows(const std::string& index, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> all;
    EXPECT_EQ(sqlite3_open_v2(index.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        all.emplace_back();
        for (int c = 0; c < sqlite3_column_count(st); c++) {
            // Fetched before the length, because this call may convert the value and the length
            // must be that of the converted form. A NULL or empty value gives a null pointer,
            // replaced by an empty string.
            const void* data = sqlite3_column_blob(st, c);
            all.back().emplace_back(data ? (const char*)data : "", (std::size_t)sqlite3_column_bytes(st, c));
        }
    }
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return all;
}

}  // namespace

// The second split has four parts, two of them empty: variants 0-0, 0-1700, 1700-1700 and
// 1700-3000.
TEST_F(PartJoin, BgenPartsJoinToTheWholeFileAndIndex) {
    std::vector<std::string> samples;
    for (int i = 0; i < 300; i++) samples.push_back("SAMPLE_" + std::to_string(i));
    const std::string whole = path("whole.bgen"), name = path("joined.bgen");
    writeBgen(whole, samples, 0, 3000);
    const std::vector<std::vector<int>> splits = {{1000, 2500}, {0, 1700, 1700}};
    for (const auto& cuts : splits) {
        std::vector<std::string> parts, indexes;
        for (std::size_t p = 0, from = 0; p <= cuts.size(); p++) {
            const int to = p < cuts.size() ? cuts[p] : 3000;
            parts.push_back(path("p" + std::to_string(p + 1) + ".bgen"));
            indexes.push_back(parts.back() + ".bgi");
            writeBgen(parts.back(), samples, (int)from, to);
            from = (std::size_t)to;
        }
        ASSERT_EQ(joinBgenParts(name, parts, indexes).message, "");
        ASSERT_FALSE(temporary_output::commitAll());
        // The variant blocks are the whole file's: so is every byte.
        const std::string joined = bytesOf(name);
        // Equality includes the header, so the variant count must be the sum over the parts and
        // not the first part's own.
        EXPECT_EQ(joined, bytesOf(whole));
        const std::string variants = "SELECT chromosome, position, rsid, number_of_alleles, allele1, allele2, "
                                     "file_start_position, size_in_bytes FROM Variant ORDER BY file_start_position";
        // Offsets in a part's index count from the start of that part, so those of later parts
        // must be moved to match the whole file's rows.
        EXPECT_EQ(rows(name + ".bgi", variants), rows(whole + ".bgi", variants));
        // Two empty results would also be equal; the count rules that out.
        EXPECT_EQ(rows(name + ".bgi", variants).size(), 3000u);
        // The index describes the joined file as readers check it.
        struct stat st;
        // The time is read from the joined file after the commit, so the index must hold the time
        // the file has under its final name.
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(rows(name + ".bgi", "SELECT filename, file_size, last_write_time, first_1000_bytes FROM Metadata"),
                  (std::vector<std::vector<std::string>>{
                      {name, std::to_string(joined.size()), std::to_string(st.st_mtime), joined.substr(0, 1000)}}));
        for (const std::string& p : parts) {
            fs::remove(p);
            fs::remove(p + ".bgi");
        }
    }
}

TEST_F(PartJoin, BgenPartsThatCannotBeJoinedAreRefused) {
    const std::vector<std::string> samples = {"S1", "S2", "S3"};
    writeBgen(path("a.bgen"), samples, 0, 50);
    writeBgen(path("b.bgen"), samples, 50, 100);
    // As many samples and names of the same length as in the others: only the content of the
    // header differs, not its size.
    writeBgen(path("other.bgen"), {"S1", "S2", "S4"}, 50, 100);
    writeBgen(path("cut.bgen"), samples, 50, 100);
    // The index was written for the full file, so one missing byte is enough for the two to
    // disagree. The header is intact, which is why the message names the index.
    cutEnd(path("cut.bgen"), 1);
    // The length is given because the text contains zero bytes, at the first of which a plain C
    // string would end.
    std::ofstream(path("bad.bgen"), std::ios::binary) << std::string("\x10\0\0\0\x08\0\0\0", 8);
    const std::vector<std::string> before = files();
    const struct {
        std::vector<std::string> parts, indexes;
        std::string message;
    } cases[] = {
        {{"a", "other"}, {"a", "other"},
         "Cannot join file [" + path("other.bgen") + "]: its BGEN header differs from that of [" + path("a.bgen") + "]"},
        {{"a", "bad"}, {"a", "bad"}, "Cannot join file [" + path("bad.bgen") + "]: its BGEN header is cut short"},
        {{"a", "missing"}, {"a", "b"}, "Cannot open file [" + path("missing.bgen") + "]"},
        {{"a", "b"}, {"a", "missing"}, "Cannot open file [" + path("missing.bgen.bgi") + "]"},
        {{"a", "b"}, {"b", "a"}, "Cannot join file [" + path("b.bgen.bgi") + "]: it is not the index of [" + path("a.bgen") + "]"},
        {{"a", "cut"}, {"a", "cut"}, "Cannot join file [" + path("cut.bgen.bgi") + "]: it is not the index of [" + path("cut.bgen") + "]"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> parts, indexes;
        for (const std::string& p : c.parts) parts.push_back(path(p + ".bgen"));
        // Parts and indexes are named separately, so that a case can swap two indexes or leave one
        // out while the BGEN files themselves are in order.
        for (const std::string& p : c.indexes) indexes.push_back(path(p + ".bgen.bgi"));
        expectRefused(joinBgenParts(path("joined.bgen"), parts, indexes), c.message, before);
    }
}
