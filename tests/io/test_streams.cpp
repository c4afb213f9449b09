/*
 * Checks the stream classes from both ends: input is decoded by what its bytes hold (plain, gzip,
 * BGZF, bzip2 or BCF), while output is encoded by the extension of its name. The helpers first
 * build or unpack data in these formats, and the tests compare it with what ifile and ofile make
 * of it. An output is written under a temporary name and takes its own when
 * temporary_output::commitAll runs, so a test that reads a result back commits first. The death
 * tests let a child process fail and then look at its message, its exit status and the files left
 * behind.
 */
#include <gtest/gtest.h>
#include <bzlib.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>
#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../helpers/scratch_dir.h"
#include "../helpers/test_output.h"
#include "run/messages.h"
#include "io/line_reader.h"
#include "io/streams.h"
#include "io/temporary_output.h"
#include "io/unfinished_outputs.h"
#include "io/thread_pool.h"

namespace fs = std::filesystem;

namespace {

// Compressed data is checked with zlib and libbzip2 directly, so that the
// streams are tested against the formats, not against themselves.

// The text of the first gzip member of bytes; rest counts the bytes after it.
std::string gunzipMember(const std::string& bytes, std::size_t* rest = nullptr) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib expect a gzip header and trailer, whose
    // checksum it then verifies.
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out;
    char buf[4096];
    z.next_in = (Bytef*)bytes.data();
    z.avail_in = (uInt)bytes.size();
    int r;
    do {
        z.next_out = (Bytef*)buf;
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        // avail_out is the part of the buffer left unused, so the difference is what this round
        // produced.
        out.append(buf, sizeof buf - z.avail_out);
    } while (r == Z_OK);
    // Input that ends too soon leaves the loop with Z_BUF_ERROR, damaged input with Z_DATA_ERROR;
    // only a member with a matching trailer gives Z_STREAM_END.
    EXPECT_EQ(r, Z_STREAM_END) << "not a complete gzip member";
    if (rest) *rest = z.avail_in;
    inflateEnd(&z);
    return out;
}

// The text of all gzip members of bytes, one after another.
std::string gunzipAll(const std::string& bytes) {
    std::string out;
    std::size_t at = 0, rest = 0;
    while (at < bytes.size()) {
        out += gunzipMember(bytes.substr(at), &rest);
        // The substring ends where bytes ends, so the rest can be counted back from there: of 100
        // bytes with 40 left over, the next member starts at 60.
        at = bytes.size() - rest;
    }
    return out;
}

// BGZF made with htslib's own writer, single-threaded.
std::string bgzfOf(const std::string& text) {
    char name[] = "/tmp/bgzf.XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    // The BGZF handle takes over the descriptor, and bgzf_close closes it; there is no separate
    // close of fd.
    BGZF* b = bgzf_dopen(fd, "w");
    EXPECT_EQ(bgzf_write(b, text.data(), text.size()), (ssize_t)text.size());
    EXPECT_EQ(bgzf_close(b), 0);
    std::ifstream f(name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    unlink(name);
    return bytes;
}

// BCF made with htslib from VCF text; mode "wbu" for uncompressed BCF.
std::string bcfOf(const std::string& vcf, const char* mode = "wb") {
    char in[] = "/tmp/vcf.XXXXXX", out[] = "/tmp/bcf.XXXXXX";
    // mkstemp is used here just to reserve two unique names. htslib opens the files by name, so
    // the descriptors are closed at once.
    close(mkstemp(in));
    close(mkstemp(out));
    std::ofstream(in, std::ios::binary) << vcf;
    htsFile* fi = hts_open(in, "r");
    htsFile* fo = hts_open(out, mode);
    bcf_hdr_t* h = bcf_hdr_read(fi);
    EXPECT_EQ(bcf_hdr_write(fo, h), 0);
    bcf1_t* r = bcf_init();
    while (bcf_read(fi, h, r) == 0) EXPECT_EQ(bcf_write(fo, h, r), 0);
    bcf_destroy(r);
    bcf_hdr_destroy(h);
    hts_close(fi);
    // Closing writes out what is still buffered, so it has to come before the file is read back.
    EXPECT_EQ(hts_close(fo), 0);
    std::ifstream f(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    unlink(in);
    unlink(out);
    return bytes;
}

// Size of the BGZF block that starts at offset at.
std::size_t blockSize(const std::string& bgzf, std::size_t at) {
    // The header stores the block's total size minus one, low byte first, at bytes 16 and 17 when
    // the BC field is the first extra field. The empty end-of-file block holds 27 and 0 there,
    // which gives 27 + 256 * 0 + 1 = 28. The casts keep bytes above 127 from turning negative.
    return (unsigned char)bgzf[at + 16] + 256 * (unsigned char)bgzf[at + 17] + 1;
}

std::string bzip2Of(const std::string& text) {
    // Incompressible text grows a little under bzip2; one percent plus 1024 bytes leaves room for
    // that, also for an empty text.
    std::vector<char> out(text.size() + text.size() / 100 + 1024);
    unsigned len = (unsigned)out.size();
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &len, (char*)text.data(), (unsigned)text.size(), 9, 0, 30), BZ_OK);
    return std::string(out.data(), len);
}

std::string bunzip2(const std::string& bytes) {
    bz_stream b{};
    EXPECT_EQ(BZ2_bzDecompressInit(&b, 0, 0), BZ_OK);
    std::string out;
    char buf[4096];
    b.next_in = (char*)bytes.data();
    b.avail_in = (unsigned)bytes.size();
    int r;
    // BZ2_bzDecompress returns BZ_OK also when its input has run out. The loop therefore stops
    // once no input is left and the buffer was not filled; on a cut stream it would otherwise spin
    // without end.
    do {
        b.next_out = buf;
        b.avail_out = sizeof buf;
        r = BZ2_bzDecompress(&b);
        out.append(buf, sizeof buf - b.avail_out);
    } while (r == BZ_OK && (b.avail_in > 0 || b.avail_out == 0));
    EXPECT_EQ(r, BZ_STREAM_END) << "not a complete bzip2 stream";
    EXPECT_EQ(b.avail_in, 0u) << "bytes after the bzip2 stream";
    BZ2_bzDecompressEnd(&b);
    return out;
}

// Reads the stream to its end by getline. An ifile is then opened a second time by its name, so it
// has to be a file that can be read twice, not a pipe, and nothing may have been read from it
// before, since the second pass starts at the first line.
std::vector<std::string> lines(std::istream& in) {
    std::vector<std::string> v;
    std::string l;
    while (std::getline(in, l)) v.push_back(l);
    // The same file read again with readLine gives the same lines, and
    // ends the same way.
    if (ifile* f = dynamic_cast<ifile*>(&in)) {
        ifile again(f->file);
        std::vector<std::string> w;
        while (again.readLine(l)) w.push_back(l);
        EXPECT_EQ(w, v) << f->file;
        EXPECT_EQ(again.damaged(), f->damaged()) << f->file;
        EXPECT_TRUE(again.fail()) << f->file;
    }
    return v;
}

// The iterators work on the stream buffer, so no whitespace is skipped and the stream's own eof
// and fail flags stay as they were. The empty braces are the end-of-stream iterator.
std::string everything(std::istream& in) { return std::string(std::istreambuf_iterator<char>(in), {}); }

class Streams : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        std::string t = (fs::path(::testing::TempDir()) / "streams.XXXXXX").string();
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string put(const std::string& name, const std::string& bytes) const {
        std::string p = path(name);
        // Names such as "runs.old/panel" need their folder first.
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string get(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        return everything(f);
    }
};

const std::string kText = "##fileformat=VCFv4.2\n#CHROM\tPOS\n20\t100\trs1\tA\tG\n20\t200\trs2\tC\tT\n";
// Unlike kText, this one has a contig line and all eight fixed columns, because htslib has to
// parse it before bcfOf can write it as BCF.
const std::string kVcf = "##fileformat=VCFv4.2\n##contig=<ID=20>\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
                         "20\t100\trs1\tA\tG\t.\t.\t.\n";
// The lines of kText without their newlines; the two have to be changed together.
const std::vector<std::string> kLines = {"##fileformat=VCFv4.2", "#CHROM\tPOS", "20\t100\trs1\tA\tG",
                                         "20\t200\trs2\tC\tT"};

}  // namespace

// The dot is looked for in the whole string, folders included: "runs.old/panel" has its last dot
// after "runs" and so gives "old/panel". Case is kept, and a name without a dot or with nothing
// after it gives an empty string.
TEST(ExtensionFile, TextAfterTheLastDot) {
    const std::pair<std::string, std::string> cases[] = {
        {"panel.vcf.gz", "gz"}, {"panel.vcf.bz2", "bz2"}, {"panel", ""},    {"panel.", ""},
        {"panel.gz.txt", "txt"}, {"runs.old/panel", "old/panel"}, {".gz", "gz"}, {"", ""},
        {"panel.vcf.GZ", "GZ"},
    };
    for (const auto& c : cases) EXPECT_EQ(futils::extensionFile(c.first), c.second) << c.first;
}

TEST_F(Streams, InputIsReadByWhatItHoldsWhateverItsName) {
    const std::string forms[][2] = {
        {"plain", kText}, {"gzip", gzipOf(kText)}, {"bgzf", bgzfOf(kText)}, {"bzip2", bzip2Of(kText)}};
    const char* names[] = {"panel.vcf.gz", "panel.vcf.bgz", "panel.vcf.bz2", "panel.bcf", "panel.vcf",
                           "panel",        "panel.",        ".gz",           "runs.old/panel", "panel.vcf.GZ",
                           "panel.gzip",   "panel.txt"};
    for (const auto& form : forms)
        for (const char* name : names) {
            // Each round overwrites the same twelve names with the next form, which makes 48 pairs
            // of content and name.
            put(name, form[1]);
            ifile f(path(name));
            EXPECT_EQ(everything(f), kText) << form[0] << " named " << name;
            EXPECT_FALSE(f.damaged()) << form[0] << " named " << name;
        }
    // Files shorter than any magic number, or starting like one, are text.
    for (const std::string& text : {std::string("\x1f"), std::string("\x1f\n"), std::string("B"),
                                     std::string("BZh9\n"), std::string("BCF\n")}) {
        // "\x1f" is half of the gzip magic number and "BZh9\n" only starts like bzip2. The bytes
        // looked at to decide have to come back as part of the text.
        put("short.gz", text);
        ifile f(path("short.gz"));
        EXPECT_EQ(everything(f), text) << text;
        EXPECT_FALSE(f.damaged()) << text;
    }
    // The last form put under this name was bzip2, so this reads bzip2 lines from a file named
    // .gz.
    ifile f(path("panel.vcf.gz"));
    EXPECT_EQ(lines(f), kLines);
}

TEST_F(Streams, NamedPipeReadsWithTheBytesLookedAtFirst) {
    // The writer hands the first bytes over one at a time, so that the look
    // at them has to wait for more than one read; nothing of them may be
    // lost or read twice.
    std::string big;
    // About 309 kB of plain text, several times what a Linux pipe holds by default, so writer and
    // reader have to run at the same time.
    for (int i = 0; i < 20000; i++) big += "20\t" + std::to_string(i) + "\trs\tA\tG\n";
    const std::pair<std::string, std::string> cases[] = {
        {"plain", big}, {"bgzf", bgzfOf(big)}, {"gzip", gzipOf(big)}, {"bzip2", bzip2Of(big)},
        {"bcf", bcfOf(kVcf)}, {"short", "x"}, {"empty", ""}};
    for (int count : {1, 2}) {
        const futils::worker_threads threads(count);
        for (const auto& c : cases) {
            const std::string pipe = path("pipe." + c.first);
            ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
            // Opening a named pipe blocks until the other end is opened as well. With both ends in
            // one thread the test would hang, hence the writer thread.
            std::thread writer([&] {
                std::ofstream out(pipe, std::ios::binary);
                // Up to 20 bytes go out singly, which covers the 18 bytes of a BGZF block header;
                // for shorter cases the write after the loop has nothing left to send.
                const std::size_t first = std::min<std::size_t>(c.second.size(), 20);
                for (std::size_t k = 0; k < first; k++) {
                    out.write(&c.second[k], 1);
                    out.flush();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                out.write(c.second.data() + first, (std::streamsize)(c.second.size() - first));
            });
            std::string got;
            {
                ifile f(pipe, &threads);
                // This returns when the writer closes its end, which is the pipe's end of file.
                got = everything(f);
                EXPECT_FALSE(f.damaged()) << c.first;
            }
            writer.join();
            fs::remove(pipe);
            // htslib adds a PASS filter line to the header, so BCF text is compared from the
            // column line on. The other cases have to match byte for byte.
            if (c.first == "bcf")
                EXPECT_EQ(got.substr(got.find("#CHROM")), kVcf.substr(kVcf.find("#CHROM"))) << count;
            else
                EXPECT_EQ(got, c.first == "plain" || c.first == "short" || c.first == "empty" ? c.second : big)
                    << c.first << " " << count;
        }
    }
}

TEST_F(Streams, GzipMembersReadAsOneText) {
    // Member ends and line ends do not coincide: "b" gets its newline from the second member, and
    // the empty third member must not be taken for the end of the text.
    put("multi.vcf.gz", gzipOf("a\nb") + gzipOf("\nc\n") + gzipOf("") + gzipOf("d\n"));
    ifile f(path("multi.vcf.gz"));
    EXPECT_EQ(lines(f), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_FALSE(f.damaged());
}

TEST_F(Streams, LargeCompressedInputReadsWhole) {
    std::string text;
    for (int i = 0; i < 100000; i++) text += "20 rs" + std::to_string(i) + " " + std::to_string(i * 10) + " A G 0 1\n";
    put("big.gz", gzipOf(text));
    put("big.bz2", bzip2Of(text));
    for (const char* name : {"big.gz", "big.bz2"}) {
        ifile f(path(name));
        std::vector<std::string> v = lines(f);
        // An assertion rather than an expectation, because back() on an empty vector is undefined.
        ASSERT_EQ(v.size(), 100000u) << name;
        EXPECT_EQ(v.back(), "20 rs99999 999990 A G 0 1") << name;
        EXPECT_FALSE(f.damaged()) << name;
        // Lines taken both ways in turn over many blocks.
        ifile mixed(path(name));
        std::vector<std::string> w;
        std::string l;
        // Of every seven lines, three come from readLine (i % 7 is 0, 1 or 2) and four from
        // getline, so both have to go on from one shared position. A call that fails ends the loop
        // early, and the shorter list then differs from v.
        for (int i = 0; i < 100000 && (i % 7 < 3 ? mixed.readLine(l) : (bool)std::getline(mixed, l)); i++)
            w.push_back(l);
        EXPECT_EQ(w, v) << name;
    }
}

// A file of no bytes opens without a fault and is not damaged, even under a compressed or BCF
// name, where a complete file would have at least a header.
TEST_F(Streams, EmptyFilesReadAsEmpty) {
    for (const char* name : {"empty.gz", "empty.bz2", "empty.txt", "empty.bcf", "empty"}) {
        put(name, "");
        ifile f;
        EXPECT_FALSE(f.open(path(name))) << name;
        std::string l;
        EXPECT_FALSE(std::getline(f, l)) << name;
        EXPECT_FALSE(f.damaged()) << name;
    }
}

TEST_F(Streams, InputThatCannotBeOpenedReadsAsEmpty) {
    fs::create_directories(path("adir.gz"));
    fs::create_directories(path("adir"));
    // A directory is refused at open just like a missing file, with or without an extension.
    for (const char* name : {"missing.vcf", "missing.vcf.gz", "adir.gz", "adir"}) {
        ifile f;
        EXPECT_TRUE(f.open(path(name))) << name;
        EXPECT_EQ(f.name(), path(name));
        std::string l;
        EXPECT_FALSE(std::getline(f, l)) << name;
        // Damage is kept apart from a failed open: it is reported for content that was read, and
        // here nothing was.
        EXPECT_FALSE(f.damaged()) << name;
    }
    // A constructor has no fault to return, so the stream's fail state is what shows the failure.
    ifile g(path("missing.bz2"));
    EXPECT_TRUE(g.fail());
}

TEST_F(Streams, DamagedCompressedInputIsReported) {
    const std::string gz = gzipOf(kText), bz = bzip2Of(kText);
    std::string badCrc = gz;
    // A gzip member ends with four bytes of checksum and four of length, so the eighth byte from
    // the end is the first of the checksum. The text itself still decodes.
    badCrc[badCrc.size() - 8] ^= 0x55;
    std::string badBz = bz;
    badBz[bz.size() / 2] ^= 0x55;
    // Taking 4 bytes off a gzip member leaves the checksum without the length, and the first 10
    // bytes are a header with no data. Bytes after the last member that start no new one count as
    // damage as well, zeros included. The .txt names show that the check follows the content.
    const std::pair<std::string, std::string> cases[] = {
        {"half.gz", gz.substr(0, gz.size() / 2)},
        {"notrailer.gz", gz.substr(0, gz.size() - 4)},
        {"header.gz", gz.substr(0, 10)},
        {"crc.gz", badCrc},
        {"crc.txt", badCrc},
        {"garbage.gz", gz + "junk\n"},
        {"zeros.gz", gz + std::string(4, '\0')},
        {"half.bz2", bz.substr(0, bz.size() / 2)},
        {"cut.bz2", bz.substr(0, bz.size() - 3)},
        {"flipped.bz2", badBz},
        {"cut.txt", bz.substr(0, bz.size() - 3)},
    };
    for (const auto& c : cases) {
        put(c.first, c.second);
        ifile f(path(c.first));
        std::vector<std::string> v = lines(f);
        // Damage comes to light by reading, so damaged() is asked after the lines have been taken.
        EXPECT_TRUE(f.damaged()) << c.first;
        // Whatever was delivered before the damage is whole lines of the text.
        ASSERT_LE(v.size(), kLines.size()) << c.first;
        for (std::size_t i = 0; i < v.size(); i++) EXPECT_EQ(v[i], kLines[i]) << c.first;
    }
    // A stream cut only in its trailer has delivered all of its text.
    ifile f(path("notrailer.gz"));
    EXPECT_EQ(lines(f), kLines);
    EXPECT_TRUE(f.damaged());
}

TEST_F(Streams, ReopenedInputStartsAfresh) {
    put("a.vcf.gz", gzipOf("a1\na2\na3\n"));
    put("b.vcf", "b1\nb2\n");
    // 15 bytes are the 10-byte gzip header and the first 5 bytes of compressed data, so the member
    // breaks off early.
    put("c.gz", gzipOf("c1\nc2\n").substr(0, 15));
    ifile f(path("a.vcf.gz"));
    std::string l;
    ASSERT_TRUE(std::getline(f, l));
    EXPECT_EQ(l, "a1");
    // Closed after one of three lines; the rest of a.vcf.gz must not turn up in b.vcf.
    f.close();
    ASSERT_FALSE(f.open(path("b.vcf")));
    EXPECT_EQ(lines(f), (std::vector<std::string>{"b1", "b2"}));
    f.close();
    // Neither a damaged file nor a missing one spoils the next.
    ASSERT_FALSE(f.open(path("c.gz")));
    lines(f);
    EXPECT_TRUE(f.damaged());
    f.close();
    EXPECT_TRUE(f.open(path("missing")));
    f.close();
    ASSERT_FALSE(f.open(path("a.vcf.gz")));
    // The damage seen in c.gz belongs to that file and has to be cleared by the next open.
    EXPECT_FALSE(f.damaged());
    EXPECT_EQ(lines(f), (std::vector<std::string>{"a1", "a2", "a3"}));
    EXPECT_EQ(f.name(), path("a.vcf.gz"));
}

TEST_F(Streams, GzipOutputIsBgzfAndTheSameForAnyThreadCount) {
    // Several 64 KiB blocks, so that the worker threads get more than one.
    std::string text;
    for (int i = 0; i < 20000; i++) text += "20 rs" + std::to_string(i) + " 100 A G 0 1 1 0\n";
    for (int count : {1, 2, 4}) {
        // The pool is declared before the streams that borrow it by pointer, so it outlives them
        // in each round.
        const futils::worker_threads threads(count);
        const std::string name = "out" + std::to_string(count) + ".hap.gz";
        {
            ofile f(path(name), &threads);
            f << text;
            EXPECT_FALSE(f.close());
        }
        ASSERT_FALSE(temporary_output::commitAll());
        BGZF* b = bgzf_open(path(name).c_str(), "r");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(bgzf_compression(b), bgzf) << name;
        // bgzf_check_EOF returns 1 when the file ends with the empty block that marks a complete
        // BGZF file; readers use it to tell a complete file from a cut one.
        EXPECT_EQ(bgzf_check_EOF(b), 1) << name << ": no end-of-file block";
        bgzf_close(b);
        // Each BGZF block is also an ordinary gzip member, so zlib alone can unpack the output
        // block by block.
        EXPECT_EQ(gunzipAll(get(name)), text) << name;
        ifile back(path(name));
        EXPECT_EQ(everything(back), text) << name;
    }
    // Within 10% of what gzip -6 makes of the same text.
    EXPECT_LE(get("out1.hap.gz").size(), gzipOf(text).size() * 11 / 10);
}

TEST_F(Streams, BgzfInputWithAndWithoutWorkerThreads) {
    std::string text;
    for (int i = 0; i < 30000; i++) text += "20\t" + std::to_string(i) + "\trs\tA\tG\t.\t.\t.\tGT\t0|1\n";
    const std::string one = bgzfOf(text);
    // Two BGZF files run together, each with its end-of-file block.
    put("one.vcf.gz", one);
    // Also BGZF followed by a plain gzip member, as cat of two files makes.
    put("two.vcf.gz", one + gzipOf(text));
    std::string cut = one.substr(0, one.size() / 2);
    std::string crc = one;
    // The last 8 bytes of a block are its checksum and its length, so this damages the checksum of
    // the first block and leaves its size and data alone.
    crc[blockSize(one, 0) - 8] ^= 0x55;
    put("cut.vcf.gz", cut);
    put("crc.vcf.gz", crc);
    // Cut at a block boundary: only the missing end-of-file block shows it.
    put("noeof.vcf.gz", one.substr(0, one.size() - 28));
    for (int count : {1, 3}) {
        const futils::worker_threads threads(count);
        // Two inputs share one pool and are open at the same time; reading one to its end must not
        // take blocks from the other.
        ifile a(path("one.vcf.gz"), &threads), b(path("two.vcf.gz"), &threads);
        EXPECT_EQ(everything(a), text) << count;
        EXPECT_EQ(everything(b), text + text) << count;
        EXPECT_FALSE(a.damaged() || b.damaged()) << count;
        for (const char* name : {"cut.vcf.gz", "crc.vcf.gz", "noeof.vcf.gz"}) {
            ifile f(path(name), &threads);
            std::vector<std::string> v = lines(f);
            EXPECT_TRUE(f.damaged()) << name << " " << count;
            // cutShort separates a file that ends too early from one with wrong bytes. The
            // checksum case has its end-of-file block and is therefore damaged but not cut.
            EXPECT_EQ(f.cutShort(), name != std::string("crc.vcf.gz")) << name;
            EXPECT_LE(v.size(), 30000u) << name;
        }
    }
}

TEST_F(Streams, BcfInputReadsAsVcfText) {
    // Written as htslib prints it, with the PASS filter line second, so that the round trip
    // through BCF can be compared with the same text.
    const std::string header =
        "##fileformat=VCFv4.2\n"
        "##FILTER=<ID=PASS,Description=\"All filters passed\">\n"
        "##contig=<ID=20>\n"
        "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
        "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype posteriors\">\n"
        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\n";
    // The posteriors 0.5 and 0.25 are exact in binary floating point, so they print again as they
    // were written.
    std::string records;
    for (int i = 1; i <= 3000; i++)
        records += "20\t" + std::to_string(100 * i) + "\trs" + std::to_string(i) +
                   "\tA\tG\t.\tPASS\t.\tGT:GP\t0|1:0,1,0\t1|1:0.5,0.25,0.25\n";
    const std::string bcf = bcfOf(header + records);
    ASSERT_EQ(bcf.substr(0, 2), "\x1f\x8b");
    // By its content, under any name, also uncompressed BCF.
    put("c.bcf", bcf);
    put("c.vcf.gz", bcf);
    put("c.txt", bcf);
    put("u.vcf", bcfOf(header + records, "wbu"));
    ASSERT_EQ(get("u.vcf").substr(0, 3), "BCF");
    for (int count : {1, 3})
        for (const char* name : {"c.bcf", "c.vcf.gz", "c.txt", "u.vcf"}) {
            const futils::worker_threads threads(count);
            ifile f(path(name), &threads);
            std::vector<std::string> v = lines(f);
            EXPECT_FALSE(f.damaged()) << name;
            // Six header lines and 3000 records.
            ASSERT_EQ(v.size(), 3006u) << name << " " << count;
            EXPECT_EQ(v[0], "##fileformat=VCFv4.2");
            EXPECT_EQ(v[5] + "\n", header.substr(header.find("#CHROM")));
            std::string back;
            // The first six lines are the header; each record gets back the newline that getline
            // removed.
            for (std::size_t i = 6; i < v.size(); i++) back += v[i] + "\n";
            EXPECT_EQ(back, records) << count;
        }

    // A BCF that is not whole is damaged; VCF text or BGZF VCF named .bcf
    // reads as what it is.
    const std::pair<std::string, std::string> damaged[] = {
        {"half.bcf", bcf.substr(0, bcf.size() / 2)},
        {"noend.bcf", bcf.substr(0, bcf.size() - 28)},  // whole blocks, no end-of-file block
        {"header.bcf", bcf.substr(0, 10)},
        {"header.vcf", bcf.substr(0, 40)},
    };
    for (const auto& c : damaged) {
        put(c.first, c.second);
        ifile f;
        // Opening succeeds even for the first 10 bytes of a BCF. The damage is found when the
        // lines are read, so a caller that checks only open would miss it.
        EXPECT_FALSE(f.open(path(c.first))) << c.first;
        std::vector<std::string> v = lines(f);
        EXPECT_TRUE(f.damaged()) << c.first;
        EXPECT_LE(v.size(), 3006u) << c.first;
    }
    // The same text, plain and as BGZF, under a .bcf name: the extension alone must not send it to
    // the BCF decoder.
    for (const std::string& vcf : {header + records, bgzfOf(header + records)}) {
        put("vcf.bcf", vcf);
        ifile f(path("vcf.bcf"));
        EXPECT_EQ(everything(f), header + records);
        EXPECT_FALSE(f.damaged());
    }
    ifile missing;
    EXPECT_TRUE(missing.open(path("missing.bcf")));
}

TEST_F(Streams, Bzip2AndPlainOutput) {
    const std::string text = "ID_1 ID_2 missing\n0 0 0\nS1 S1 0\n";
    // The extension picks the compressor in lower case only: .bz2 and .bgz are compressed here,
    // while .GZ and .BGZ come out as plain text.
    for (const char* name : {"out.sample.bz2", "out.sample", "out.sample.GZ", "out.sample.bgz", "out.sample.BGZ"}) {
        ofile f(path(name));
        f << text;
        EXPECT_FALSE(f.close()) << name;
    }
    ASSERT_FALSE(temporary_output::commitAll());
    const std::string bz = get("out.sample.bz2");
    // The 9 is the block size in units of 100 kB, the largest that bzip2 has.
    EXPECT_EQ(bz.substr(0, 4), "BZh9");
    EXPECT_EQ(bunzip2(bz), text);
    EXPECT_EQ(get("out.sample"), text);
    EXPECT_EQ(get("out.sample.GZ"), text);
    EXPECT_EQ(get("out.sample.BGZ"), text);
    const std::string bgz = get("out.sample.bgz");
    // A gzip header with an extra field has 10 fixed bytes and 2 for the field's length, so the
    // first subfield's name stands at byte 12; BGZF uses "BC".
    EXPECT_EQ(bgz.substr(12, 2), "BC") << "not BGZF";
    EXPECT_EQ(gunzipAll(bgz), text);
}

TEST(OutputNames, VcfFormAndIndexByTheExtensionCaseAside) {
    // The kinds are 'b' for BCF, 'z' for compressed VCF and 'v' for plain VCF. Just the first two
    // get an index name, which is the output's name as typed with ".csi" added. "bcf" without a
    // dot and "o.bcf.txt" show that it is the last extension that counts.
    const struct {
        const char* name;
        char kind;
        const char* index;
    } cases[] = {
        {"o.bcf", 'b', "o.bcf.csi"},         {"o.BCF", 'b', "o.BCF.csi"},         {"o.vcf.gz", 'z', "o.vcf.gz.csi"},
        {"o.VCF.GZ", 'z', "o.VCF.GZ.csi"},   {"o.vcf.bgz", 'z', "o.vcf.bgz.csi"}, {"o.vcf.Bgz", 'z', "o.vcf.Bgz.csi"},
        {"o.vcf", 'v', ""},                  {"o.bcf.txt", 'v', ""},              {"bcf", 'v', ""},
        {"o.vcf.bz2", 'v', ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(futils::vcfOutputKind(c.name), c.kind) << c.name;
        EXPECT_EQ(futils::vcfIndexName(c.name), c.index) << c.name;
    }
    // Here case matters, unlike for the VCF kind: "o.VCF.GZ" is compressed VCF, but "o.hap.GZ" is
    // not a BGZF name.
    for (const char* bgzf : {"o.hap.gz", "o.hap.bgz", ".gz"}) EXPECT_TRUE(futils::bgzfOutputName(bgzf)) << bgzf;
    for (const char* other : {"o.hap", "o.hap.GZ", "o.hap.BGZ", "o.hap.bz2", "o.gz.txt"})
        EXPECT_FALSE(futils::bgzfOutputName(other)) << other;
}

TEST_F(Streams, DestructionCompletesACompressedOutput) {
    {
        // Neither stream is closed by hand. Their destructors at the end of this block have to
        // write the compressed data and the trailers, and the commit comes after it because an
        // open output is not complete.
        ofile g(path("o.gz")), b(path("o.bz2"));
        g << "line\n";
        b << "line\n";
    }
    ASSERT_FALSE(temporary_output::commitAll());
    EXPECT_EQ(gunzipMember(get("o.gz")), "line\n");
    EXPECT_EQ(bunzip2(get("o.bz2")), "line\n");
}

TEST_F(Streams, ClosingAgainWritesNothingMore) {
    std::string once;
    {
        ofile f(path("x.hap.gz"));
        f << "abc\n";
        ASSERT_FALSE(f.close());
        ASSERT_FALSE(temporary_output::commitAll());
        once = get("x.hap.gz");
        // A second close returns no fault and must not add another trailer or end-of-file block;
        // comparing with the bytes taken after the first commit would show either.
        ASSERT_FALSE(f.close());
        ASSERT_FALSE(temporary_output::commitAll());
        EXPECT_EQ(get("x.hap.gz"), once);
    }
    // The destructor has run by now, as a third chance to write the ending again.
    ASSERT_FALSE(temporary_output::commitAll());
    EXPECT_EQ(get("x.hap.gz"), once);
    EXPECT_EQ(gunzipMember(once), "abc\n");
}

TEST_F(Streams, OutputReplacesAnExistingFile) {
    // The old content is longer than the new, so writing over it without replacing the file would
    // leave x's at the end.
    put("o.txt", std::string(1000, 'x'));
    put("o.gz", std::string(1000, 'x'));
    {
        ofile a(path("o.txt")), b(path("o.gz"));
        a << "short\n";
        b << "short\n";
    }
    ASSERT_FALSE(temporary_output::commitAll());
    EXPECT_EQ(get("o.txt"), "short\n");
    EXPECT_EQ(gunzipMember(get("o.gz")), "short\n");
    // Reopened on another file, the same object writes a fresh one.
    ofile f(path("p.txt"));
    f << "first\n";
    ASSERT_FALSE(f.close());
    // p.txt is closed but not yet committed. The object can move on to the next file, and one
    // commit then names both.
    ASSERT_FALSE(f.open(path("q.txt")));
    f << "second\n";
    ASSERT_FALSE(f.close());
    ASSERT_FALSE(temporary_output::commitAll());
    EXPECT_EQ(get("p.txt"), "first\n");
    EXPECT_EQ(get("q.txt"), "second\n");
}

TEST_F(Streams, OutputsTakeTheirNamesTogetherOnceAllAreComplete) {
    put("o.hap.gz", "old");
    put("o.txt", "old");
    // Counts the directory entries that are temporary files of one output. The name's dots are
    // escaped, so "o.txt" matches something like ".o.txt.Ab3xY9.tmp", with six letters or digits
    // in the middle.
    auto hidden = [&](const std::string& name) {
        const std::regex form("\\." + std::regex_replace(name, std::regex("\\."), "\\.") + "\\.[A-Za-z0-9]{6}\\.tmp");
        int n = 0;
        // regex_match has to match the whole file name, so an output whose name merely contains
        // this one is not counted.
        for (const auto& e : fs::directory_iterator(dir)) n += std::regex_match(e.path().filename().string(), form);
        return n;
    };
    {
        ofile g(path("o.hap.gz")), t(path("o.txt"));
        g << "new\n";
        t << "new\n";
        // Until all are committed, the old files stand and the new ones are
        // hidden, the complete ones too.
        EXPECT_EQ(hidden("o.hap.gz"), 1);
        EXPECT_EQ(hidden("o.txt"), 1);
        EXPECT_FALSE(t.close());
        EXPECT_EQ(get("o.txt"), "old");
        EXPECT_EQ(hidden("o.txt"), 1);
    }
    // g was completed by its destructor, yet the old file still stands: completing an output and
    // naming it are separate steps.
    EXPECT_EQ(get("o.hap.gz"), "old");
    ASSERT_FALSE(temporary_output::commitAll());
    EXPECT_EQ(get("o.txt"), "new\n");
    EXPECT_EQ(gunzipAll(get("o.hap.gz")), "new\n");
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

    // A link is replaced by the new file; its target is never written.
    fs::create_directories(path("elsewhere"));
    put("elsewhere/target.txt", "old");
    fs::create_symlink(path("elsewhere/target.txt"), path("link.txt"));
    {
        ofile l(path("link.txt"));
        l << "new\n";
    }
    // The link survives until the commit, like any other existing file at an output's name.
    EXPECT_TRUE(fs::is_symlink(path("link.txt")));
    EXPECT_FALSE(temporary_output::commitAll());
    EXPECT_FALSE(fs::is_symlink(path("link.txt")));
    EXPECT_EQ(get("link.txt"), "new\n");
    EXPECT_EQ(get("elsewhere/target.txt"), "old");

    // A complete file that cannot take its name fails the commit; it stays
    // under its temporary name for the run's fault to remove.
    ofile r(path("r.txt"));
    r << "text\n";
    // Made after the open, since an existing directory would be refused there. A file cannot be
    // renamed onto a directory, so the failure is left to the commit.
    fs::create_directories(path("r.txt/sub"));
    EXPECT_FALSE(r.close());
    EXPECT_EQ(temporary_output::commitAll().message, "Cannot write file [" + path("r.txt") + "]");
    EXPECT_EQ(hidden("r.txt"), 1);
    // Stands in for the clean-up of a failing run; without it the temporary file would stay in the
    // directory.
    unfinished::removeAll();
    EXPECT_EQ(hidden("r.txt"), 0);
}

TEST_F(Streams, OutputThatCannotBeWrittenIsReported) {
    ofile missing;
    EXPECT_EQ(missing.open(path("nodir/o.hap.gz")).message, "Cannot write file [" + path("nodir/o.hap.gz") + "]");
    // The output does not create missing parent folders.
    EXPECT_FALSE(fs::exists(path("nodir")));

    ofile dirAsFile;
    fs::create_directories(path("adir"));
    EXPECT_TRUE(dirAsFile.open(path("adir")));

    // A device that refuses every write (full disk), plain and compressed,
    // with little text (all of it still buffered at close) and much.
    for (const char* name : {"full.txt", "full.gz", "full.bz2"})
        for (std::size_t size : {10, 1 << 20}) {
            // The link of the previous size is still there, and create_symlink throws when the
            // name is taken.
            fs::remove(path(name));
            fs::create_symlink("/dev/full", path(name));
            ofile f(path(name));
            ASSERT_TRUE(f.is_complete()) << name;
            // operator<< hands back no fault, so a write that fails here has to be remembered
            // until close reports it.
            f << std::string(size, 'a');
            EXPECT_EQ(f.close().message, "Cannot write file [" + path(name) + "]") << name << " " << size;
        }
}

// Faults end the run: one line on standard output, status 1. In these death
// tests the child sends its standard output to standard error, where the
// test can see it.
using StreamsDeathTest = Streams;

// msg::fail begins its message on a new line. After std::flush the progress line is still open and
// a newline is put in first; after std::endl the line is already finished and no empty line
// appears.
TEST_F(StreamsDeathTest, MessagesCompleteAnUnfinishedLineFirst) {
    EXPECT_EXIT(
        {
            stdoutToStderr();
            std::cout << "Reading haplotypes in [a.hap]" << std::flush;
            msg::fail("Cannot open file [a.hap]");
        },
        ::testing::ExitedWithCode(1), Exactly("Reading haplotypes in [a.hap]\nCannot open file [a.hap]\n"));
    EXPECT_EXIT(
        {
            stdoutToStderr();
            std::cout << "Reading site map in [m.vcf]" << std::endl;
            msg::fail("Cannot open file [m.vcf]");
        },
        ::testing::ExitedWithCode(1), Exactly("Reading site map in [m.vcf]\nCannot open file [m.vcf]\n"));
    // A message laid out by its caller continues the line as it is.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            std::cout << "Reading haplotypes in [a.hap]" << std::flush;
            msg::failAsIs("Not found = 1000 T  C\n");
        },
        ::testing::ExitedWithCode(1), Exactly("Reading haplotypes in [a.hap]Not found = 1000 T  C\n"));
}

TEST_F(Streams, InputFaultsOfTheLineReader) {
    line_reader missingFile;
    const std::string missing = path("missing.vcf");
    EXPECT_EQ(missingFile.open(missing).message, "Cannot open file [" + missing + "]");
    // The 10-byte gzip header and 10 bytes of data, too little for the whole text.
    const std::string broken = put("broken.vcf", gzipOf(kText).substr(0, 20));
    line_reader brokenFile;
    ASSERT_FALSE(brokenFile.open(broken));
    std::string line;
    // next returns false at the end of the text and at damage alike. What ended the loop is told
    // by end(), which therefore has to be called after it.
    while (brokenFile.next(line)) {
    }
    EXPECT_EQ(brokenFile.end().message, "Damaged compressed file [" + broken + "]");
    // A sound file passes both checks.
    const std::string sound = put("sound.vcf.gz", gzipOf(kText));
    line_reader soundFile;
    ASSERT_FALSE(soundFile.open(sound));
    std::vector<std::string> got;
    while (soundFile.next(line)) got.push_back(line);
    EXPECT_EQ(got, kLines);
    // number() counts the lines handed out so far, so after the loop it equals the number of lines
    // in the file.
    EXPECT_EQ(soundFile.number(), (long)kLines.size());
    EXPECT_FALSE(soundFile.end());
}

TEST_F(StreamsDeathTest, OutputFaults) {
    const std::string nodir = path("nodir/o.sample");
    // The block runs in a child process. What it does to files is visible to the checks after it,
    // but changes to variables are not.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            ofile f;
            if (fault e = f.open(nodir)) msg::fail(e);
        },
        ::testing::ExitedWithCode(1), Exactly("Cannot write file [" + nodir + "]\n"));
    EXPECT_FALSE(fs::exists(path("nodir")));

    // The link to the full device is not removed: it is not the output's
    // own file.
    const std::string full = path("o.hap.gz");
    fs::create_symlink("/dev/full", full);
    // The open succeeds, because the device accepts being opened. The few bytes written are
    // refused later, so the fault comes from close.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            ofile f;
            if (fault e = f.open(full)) msg::fail(e);
            f << "20 rs1 100 A G 0 1\n";
            if (fault e = f.close()) msg::fail(e);
        },
        ::testing::ExitedWithCode(1), Exactly("Cannot write file [" + full + "]\n"));
    EXPECT_TRUE(fs::is_symlink(full));
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// Three outputs at different stages when the run fails: one closed but not committed, one holding
// unflushed text, and one flushed to its temporary file.
TEST_F(StreamsDeathTest, AFailedRunRemovesItsOutputsTheCompleteOnesToo) {
    const std::string done = path("done.sample"), open1 = path("open.hap.gz"), open2 = path("open.txt");
    put("done.sample", "earlier\n");
    EXPECT_EXIT(
        {
            stdoutToStderr();
            ofile d;
            if (fault e = d.open(done)) msg::fail(e);
            d << "complete\n";
            if (fault e = d.close()) msg::fail(e);
            ofile a;
            ofile b;
            if (fault e = a.open(open1)) msg::fail(e);
            if (fault e = b.open(open2)) msg::fail(e);
            a << "partial\n";
            b << "partial\n" << std::flush;
            msg::fail("Chunk [x] has no sites");
        },
        ::testing::ExitedWithCode(1), Exactly("Chunk [x] has no sites\n"));
    // The closed output never replaced the earlier file, since the run failed before any commit.
    EXPECT_EQ(get("done.sample"), "earlier\n");
    EXPECT_FALSE(fs::exists(open1));
    EXPECT_FALSE(fs::exists(open2));
    // Only done.sample is left. The count includes hidden names, so a forgotten temporary file
    // would be noticed too.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Streams, ReadHeadCountsTheFieldsOfTheRestAsTheyAreSplit) {
    // Lines of every length around the 16- and 64-character steps of the
    // count, with runs of tabs (one separator) and tabs at either end of the
    // rest, read straight from BGZF text and through the stream's buffer
    // (bzip2); each count against a plain count of the same rest.
    std::mt19937 random(7);
    std::string text;
    std::vector<std::pair<std::string, long>> want;  // head and the rest's fields
    for (int n = 0; n < 400; n++) {
        // Three fields, matching the 3 passed to readHead below, which has to return them with
        // their tabs and without the one that follows.
        std::string head = "20\t" + std::to_string(n) + "\tx";
        std::string rest;
        // The first 200 lines have rests of 0 to 199 characters, each length once; the others get
        // a random length below 5000.
        const int length = n < 200 ? n : (int)(random() % 5000);
        // About one character in four is a tab, so runs of tabs come up often.
        for (int c = 0; c < length; c++) rest += random() % 4 == 0 ? '\t' : 'a' + random() % 3;
        long fields = 0;
        // A field begins at a character that is no tab and follows a tab. Starting with true
        // counts a field at the very beginning: "a\t\tb" and "\ta\tb\t" both have 2, and a rest
        // made of tabs has 0.
        bool afterTab = true;
        for (char c : rest) {
            fields += c != '\t' && afterTab;
            afterTab = c == '\t';
        }
        text += head + "\t" + rest + "\n";
        want.push_back({head, fields});
    }
    for (const auto& c : {std::make_pair(std::string("r.bgz"), bgzfOf(text)), std::make_pair(std::string("r.bz2"), bzip2Of(text))}) {
        ifile f(put(c.first, c.second));
        std::string line;
        for (const auto& w : want) {
            // -1 can equal none of the expected counts, so a call that leaves the count unset is
            // noticed, even for an empty rest.
            long rest = -1;
            ASSERT_TRUE(f.readHead(line, 3, &rest)) << c.first;
            EXPECT_EQ(line, w.first) << c.first;
            EXPECT_EQ(rest, w.second) << c.first << " " << line;
        }
        long rest = -1;
        // After the 400th line there is nothing left, and the newline that ends the file must not
        // yield one more empty line.
        EXPECT_FALSE(f.readHead(line, 3, &rest)) << c.first;
    }
}

using OfileBytes = scratch_dir;

TEST_F(OfileBytes, BytesWrittenAndCopiedArriveAsTheyAre) {
    const std::string source = dir + "/source";
    std::string all;
    // 7 and 251 have no common factor, so the bytes go through all values from 0 to 250 before
    // they repeat.
    for (int k = 0; k < 300000; k++) all += (char)(k * 7 % 251);
    std::ofstream(source, std::ios::binary) << all;
    const int from = ::open(source.c_str(), O_RDONLY);
    ASSERT_GE(from, 0);
    ofile out;
    ASSERT_FALSE(out.openBytes(dir + "/out.gz"));
    // No compressor, whatever the name.
    ASSERT_FALSE(out.writeBytes(std::string("head\0", 5)));
    // Takes bytes 1000 to 250999 of the source, which is neither its beginning nor its end, so
    // both offset and length count.
    ASSERT_FALSE(out.copyBytes(from, 1000, 250000));
    // A copy of no bytes succeeds and leaves the total at 250005.
    ASSERT_FALSE(out.copyBytes(from, 0, 0));
    ASSERT_FALSE(out.writeBytes("tail", 4));
    EXPECT_EQ(out.bytesWritten(), 5u + 250000u + 4u);
    std::int64_t modified = 0;
    // Asked while the output is still open, before close and commit.
    ASSERT_FALSE(out.lastWriteTime(modified));
    EXPECT_GT(modified, 0);
    // Under its temporary name until the run's outputs take their names.
    EXPECT_FALSE(fs::exists(dir + "/out.gz"));
    ASSERT_FALSE(out.close());
    ASSERT_FALSE(temporary_output::commitAll());
    ::close(from);
    // The explicit length 5 keeps the null byte after "head", at which a plain C string would end.
    EXPECT_EQ(fileBytes(dir + "/out.gz"), std::string("head\0", 5) + all.substr(1000, 250000) + "tail");
}

TEST_F(OfileBytes, AFailedWriteIsReturnedAndTheFileNeverTakesItsName) {
    // A full device: the write's own fault, then every later one's.
    ofile full;
    fs::create_symlink("/dev/full", dir + "/full");
    ASSERT_FALSE(full.openBytes(dir + "/full"));
    const std::string refused = "Cannot write file [" + dir + "/full]";
    EXPECT_EQ(full.writeBytes("x", 1).message, refused);
    // The first fault sticks: a later write and the close return the same message, so a caller may
    // check just the close.
    EXPECT_EQ(full.writeBytes("y", 1).message, refused);
    EXPECT_EQ(full.close().message, refused);
    // A copy from what cannot be read.
    ofile out;
    ASSERT_FALSE(out.openBytes(dir + "/o"));
    // The source cannot be read, but the message names the output, because that is the file which
    // stays incomplete.
    EXPECT_EQ(out.copyBytes(-1, 0, 10).message, "Cannot write file [" + dir + "/o]");
    EXPECT_EQ(out.close().message, "Cannot write file [" + dir + "/o]");
    EXPECT_EQ(ofile().openBytes(dir + "/nodir/o").message, "Cannot write file [" + dir + "/nodir/o]");
    // The commit itself returns no fault. Whoever wrote the outputs has to act on the faults of
    // the writes or of close.
    EXPECT_FALSE(temporary_output::commitAll());
    EXPECT_FALSE(fs::exists(dir + "/o"));
}
