// The haplotype chunk reader of dastrel on any bytes, followed by the join
// and the writer on whatever was read. The input is split at lines "----":
// with one part it is a chunk read against a fixed site map of two samples;
// with more, the first part is the site map and the others are chunks.
// Every input runs twice, without and with --flip.
//
// Each row that a read accepts must be the one that a plain tokenize-based
// reading of its line gives: the first matching site, every allele field 0
// or 1 (a carriage return ending the line left out), the bits of those that
// are "1" (inverted on a swapped match), nothing beyond 2n bits.

#include <cstdlib>

#include "dastrel_program.h"
#include "run/program_run.h"
#include "fuzz_run.h"
#include "fuzz_support.h"
#include "support/string_utils.h"

namespace {

const char* kMap =
    "##fileformat=VCFv4.2\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\n"
    "20\t100\trs1\tA\tG\t.\tPASS\t.\tGT\t0|1\t1|1\n"
    "20\t200\trs2\tC\tT\t.\tPASS\t.\tGT\t0|1\t1|1\n"
    "20\t200\trs2b\tC\tG\t.\tPASS\t.\tGT\t0|1\t1|1\n"
    "20\t300\trs3\tG\tA\t.\tPASS\t.\tGT\t0|1\t1|1\n"
    "20\t400\trs4\tT\tC\t.\tPASS\t.\tGT\t0|1\t1|1\n";

// Checks the last chunk that D read against the text of its file.
void checkChunk(const program_run& D, bool flip, const std::string& text) {
    chunk& c = *D.chunks.back();
    // The reader leaves the mapping in spill storage.
    FUZZ_CHECK(!c.loadMapping());
    const int n = (int)D.samples.size();
    std::vector<std::string> rows = fuzz::lines(text);
    FUZZ_CHECK(c.rowSites.size() == rows.size());
    FUZZ_CHECK(c.rowCount() == rows.size());
    FUZZ_CHECK(c.memoryRows.width() == 2 * n);
    FUZZ_CHECK(c.exchanged.size() == (std::size_t)n);
    for (std::size_t r = 0; r < rows.size(); r++) {
        std::string row = rows[r];
        if (!row.empty() && row.back() == '\r') row.pop_back();
        std::vector<std::string> tok = sutils::tokenize(row, " ");
        FUZZ_CHECK(tok.size() == (std::size_t)(2 * n + 5));
        FUZZ_CHECK(fuzz::plainPosition(tok[2]) && row.find('\0') == std::string::npos);
        const int pos = (int)std::strtol(tok[2].c_str(), nullptr, 10);
        int found = -1;
        bool flipped = false;
        D.sites.firstAt(pos, [&](int s) {
            if (D.sites.a0(s) == tok[3] && D.sites.a1(s) == tok[4]) found = s;
            else if (flip && D.sites.a0(s) == tok[4] && D.sites.a1(s) == tok[3]) found = s, flipped = true;
            return found >= 0;
        });
        FUZZ_CHECK(found >= 0 && c.rowSites[r] == found);
        for (int j = 0; j < 2 * n; j++) {
            FUZZ_CHECK(tok[5 + j] == "0" || tok[5 + j] == "1");
            FUZZ_CHECK(c.bit(r, j) == ((tok[5 + j] == "1") != flipped));
        }
        for (int j = 2 * n; j < 64 * c.memoryRows.wordsPerRow(); j++) FUZZ_CHECK(!c.bit(r, j));
    }
}

void run(const std::vector<std::string>& files, const std::vector<std::string>& texts, bool flip) {
    const std::string hap = fuzz::scratch("out.hap"), sample = fuzz::scratch("out.sample");
    const futils::worker_threads threads;
    dastrel_program P;
    P.flip = flip;
    P.hapFile = hap;
    P.sampleFile = sample;
    program_run D(P, files[0], threads);
    // A chunk of other bytes was read as what they are.
    auto checked = [&](std::size_t k) {
        if (fuzz::readsAsText(texts[k])) checkChunk(D, flip, texts[k]);
    };
    if (fuzz::stopped(fuzz::wholeRun(P, D, files, checked))) {
        // A fault removes the unfinished outputs, the complete ones too.
        FUZZ_CHECK(access(hap.c_str(), F_OK) != 0 && access(sample.c_str(), F_OK) != 0);
    }
    std::remove(hap.c_str());
    std::remove(sample.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::string> texts = fuzz::parts(std::string(reinterpret_cast<const char*>(bytes), size), 5);
    if (texts.size() == 1) texts.insert(texts.begin(), kMap);
    std::vector<std::string> files;
    for (std::size_t k = 0; k < texts.size(); k++) {
        files.push_back(fuzz::scratch(k == 0 ? "map.vcf" : "c" + std::to_string(k) + ".hap"));
        fuzz::put(files.back(), texts[k]);
    }
    run(files, texts, false);
    run(files, texts, true);
    for (const std::string& f : files) std::remove(f.c_str());
    return 0;
}
