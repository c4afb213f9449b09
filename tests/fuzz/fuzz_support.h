#ifndef TESTS_FUZZ_SUPPORT_H
#define TESTS_FUZZ_SUPPORT_H

// Shared by the libFuzzer harnesses: a run's fault ended without ending the
// process, silenced standard streams, and inputs written to scratch files.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "run/messages.h"
#include "support/string_utils.h"

namespace fuzz {

class null_buffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The readers' progress lines go nowhere.
inline void setUp() {
    static null_buffer sink;
    std::cout.rdbuf(&sink);
    std::cerr.rdbuf(&sink);
}

// A run's fault ended as a program's main ends it, but for the exit: told
// and the unfinished outputs removed, so that one process meets many
// faults. True for a fault.
inline bool stopped(const ::fault& f) {
    if (!f) return false;
    msg::stopRun(f);
    return true;
}

// A scratch file name of this process, in memory-backed storage when there
// is some: NAME.EXT under /dev/shm, or the temp dir.
inline std::string scratch(const std::string& name) {
    static const std::string dir = [] {
        const char* shm = "/dev/shm";
        if (access(shm, W_OK) == 0) return std::string(shm);
        const char* t = std::getenv("TMPDIR");
        return std::string(t ? t : "/tmp");
    }();
    return dir + "/fuzz-" + std::to_string(getpid()) + "-" + name;
}

inline void put(const std::string& file, const std::string& bytes) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

// The lines that std::getline gives for the text: a last line without its
// newline is a line too, and an empty text has none.
// Whether a file of these bytes reads as plain text. Inputs are read by
// their first bytes whatever their name: gzip's magic, BCF's ("BCF\2" and a
// byte more) or bzip2's ("BZh", a digit, then a block's or the end's magic)
// make the file read as that, which fuzz_streams checks. The plain readings
// of the other harnesses hold only for text.
inline bool readsAsText(const std::string& b) {
    if (b.compare(0, 2, "\x1f\x8b") == 0) return false;
    if (b.size() >= 5 && b.compare(0, 4, std::string("BCF\2", 4)) == 0) return false;
    return !(b.size() >= 10 && b.compare(0, 3, "BZh") == 0 &&
             (b.compare(4, 6, "\x31\x41\x59\x26\x53\x59") == 0 || b.compare(4, 6, "\x17\x72\x45\x38\x50\x90") == 0));
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        v.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return v;
}

// What reading a VCF must give, by the plainest means: the sample names of
// the header lines (those beginning with header, a carriage return ending
// the line left out), the first five fields of every line the site filter
// keeps, and whether the reading must fail: on a NUL byte in a header line
// or in the fields of a data line that the reader takes (five, nine with
// formatKey), on a data line of one to four fields, on a site whose CHROM
// is not that of the first site or whose POS is not a whole number from 1
// to 2^31 - 1, or, with formatKey, on a site line whose FORMAT lacks that
// key or whose sample columns are not one per sample named so far.
struct vcf_reading {
    std::vector<std::string> samples;
    std::vector<std::vector<std::string>> sites;
    bool nul = false;
    bool malformed = false;
    bool secondChromosome = false;
    bool badPosition = false;
    bool badSiteLine = false;
    bool fails() const { return nul || malformed || secondChromosome || badPosition || badSiteLine; }
};

// Whether text is a position: digits only, from 1 to 2^31 - 1.
inline bool plainPosition(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string::npos) return false;
    const std::string digits = text.substr(first);
    return digits.size() < 10 || (digits.size() == 10 && digits <= "2147483647");
}

// The part of a data line that a reader of its first n fields takes: up to
// the end of its n-th tab-separated field (runs of tabs counting as one).
inline std::string headOf(const std::string& line, int n) {
    std::size_t p = 0;
    for (int f = 0; f < n; f++) {
        while (p < line.size() && line[p] == '\t') p++;
        if (p == line.size()) break;
        while (p < line.size() && line[p] != '\t') p++;
    }
    return line.substr(0, p);
}

// The chromosome column the outputs write for a CHROM text: the text as it
// stands, or the integer it reads as when it is made only of digits.
inline std::string chromosomeText(const std::string& chrom) {
    bool digits = !chrom.empty();
    for (char ch : chrom) digits = digits && ch >= '0' && ch <= '9';
    return digits ? std::to_string((int)std::strtol(chrom.c_str(), nullptr, 10)) : chrom;
}

inline vcf_reading readVcfPlainly(const std::string& text, const std::string& header,
                                  const char* formatKey = nullptr) {
    vcf_reading r;
    for (std::string line : lines(text)) {
        const bool headerLine = !line.empty() && line[0] == '#';
        if ((headerLine ? line : headOf(line, formatKey ? 9 : 5)).find('\0') != std::string::npos) {
            r.nul = true;
            break;
        }
        if (line.compare(0, header.size(), header) == 0) {
            if (line.back() == '\r') line.pop_back();
            std::vector<std::string> tok = sutils::tokenize(line, "\t");
            for (std::size_t t = 9; t < tok.size(); t++) r.samples.push_back(tok[t]);
            continue;
        }
        if (!line.empty() && line[0] == '#') continue;
        std::vector<std::string> tok = sutils::tokenize(line, "\t", 5);
        if (tok.empty()) continue;
        if (tok.size() < 5) {
            r.malformed = true;
            break;
        }
        std::vector<std::string> alt = sutils::tokenize(tok[4], ",");
        if (alt.size() != 1 || alt[0] == "." || alt[0] == "0") continue;
        if (!r.sites.empty() && tok[0] != r.sites[0][0]) {
            r.secondChromosome = true;
            break;
        }
        if (!plainPosition(tok[1])) {
            r.badPosition = true;
            break;
        }
        if (formatKey) {
            std::vector<std::string> all = sutils::tokenize(line, "\t");
            bool hasKey = false;
            if (all.size() >= 9)
                for (const std::string& key : sutils::tokenize(all[8], ":")) hasKey = hasKey || key == formatKey;
            if (!hasKey || all.size() - 9 != r.samples.size()) {
                r.badSiteLine = true;
                break;
            }
        }
        r.sites.push_back(tok);
    }
    return r;
}

// Splits a fuzz input into files at each line "----": the first part is the
// site list (site map or likelihoods VCF), the others are chunks.
inline std::vector<std::string> parts(const std::string& text, std::size_t most) {
    static const std::string sep = "\n----\n";
    std::vector<std::string> v;
    std::size_t at = 0;
    while (v.size() + 1 < most) {
        std::size_t s = text.find(sep, at);
        if (s == std::string::npos) break;
        v.push_back(text.substr(at, s + 1 - at));
        at = s + sep.size();
    }
    v.push_back(text.substr(at));
    return v;
}

// Stops the fuzzer with a readable reason when a reader's result is wrong.
#define FUZZ_CHECK(cond)                                                                       \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);      \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

}  // namespace fuzz

#endif
