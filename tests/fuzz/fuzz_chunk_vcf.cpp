// The chunk VCF reader of quorvel on any bytes (header and data lines),
// followed by the join, the haplotype writer and the genotype writer, which
// reads the chunk VCFs and the likelihoods VCF a second time. The input is
// split at lines "----": the first part is the likelihoods VCF and the
// others are chunk VCFs; an input without such a line is read as both.
//
// Each row that a read accepts must be the one that a plain reading of its
// line gives: a line of the likelihoods file's chromosome, the site found by
// position and alleles, and from the fields after the ninth (single tabs
// apart) the alleles of each GT (up to the first ':', a carriage return
// ending the line left out): two phased ones of 0 and 1, an unphased
// homozygote, or one allele for both haplotypes; and the line has a POS
// of digits from 1 to 2^31 - 1, a FORMAT that begins with GT and holds GP,
// no more columns than samples, no NUL byte, and a site not before the
// last line's.

#include <cstdlib>

#include "genotype_pass.h"
#include "quorvel_program.h"
#include "run/program_run.h"
#include "fuzz_run.h"
#include "fuzz_support.h"
#include "support/string_utils.h"

namespace {

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> v;
    std::size_t at = 0;
    while (true) {
        std::size_t t = line.find('\t', at);
        v.push_back(line.substr(at, t == std::string::npos ? std::string::npos : t - at));
        if (t == std::string::npos) return v;
        at = t + 1;
    }
}

void checkChunk(const program_run& D, const std::string& text) {
    chunk& c = *D.chunks.back();
    // The reader leaves the mapping in spill storage.
    FUZZ_CHECK(!c.loadMapping());
    const int N = (int)D.samples.size();
    FUZZ_CHECK(c.exchanged.size() == (std::size_t)N);
    FUZZ_CHECK(c.memoryRows.width() == 2 * N);
    std::size_t r = 0;
    int last = -1;
    for (const std::string& line : fuzz::lines(text)) {
        if (!line.empty() && line[0] == '#') continue;
        std::vector<std::string> tok = sutils::tokenize(line, "\t", 5);
        if (tok.empty()) continue;
        FUZZ_CHECK(tok.size() == 5);
        std::vector<std::string> alt = sutils::tokenize(tok[4], ",");
        if (alt.size() != 1 || alt[0] == "." || alt[0] == "0") continue;
        FUZZ_CHECK(r < c.rowSites.size());
        FUZZ_CHECK(D.sites.size() > 0 && tok[0] == D.sites.chroms.name(D.sites.chr(0)));
        FUZZ_CHECK(fuzz::plainPosition(tok[1]) && line.find('\0') == std::string::npos);
        const int s = D.sites.find((int)std::strtol(tok[1].c_str(), nullptr, 10), sutils::spanOf(tok[3]),
                               sutils::spanOf(tok[4]));
        FUZZ_CHECK(s >= 0 && c.rowSites[r] == s && s >= last);
        last = s;
        std::vector<std::string> f = splitTabs(line);
        FUZZ_CHECK(f.size() == (std::size_t)(9 + N));
        bool gp = false;
        for (const std::string& key : sutils::tokenize(f[8], ":")) gp = gp || key == "GP";
        FUZZ_CHECK(gp);
        FUZZ_CHECK(f[8].compare(0, 2, "GT") == 0 && (f[8].size() == 2 || f[8][2] == ':'));
        for (int k = 0; k < N; k++) {
            std::string gt = f[9 + k].substr(0, f[9 + k].find(':'));
            if (9 + k + 1 == (int)f.size() && gt.size() == f[9 + k].size() && !gt.empty() && gt.back() == '\r')
                gt.pop_back();
            auto allele = [](char a) { return a == '0' || a == '1'; };
            const bool haploid = gt.size() == 1 && allele(gt[0]);
            const bool diploid = gt.size() == 3 && allele(gt[0]) && allele(gt[2]) &&
                                 (gt[1] == '|' || (gt[1] == '/' && gt[0] == gt[2]));
            FUZZ_CHECK(haploid || diploid);
            FUZZ_CHECK(c.bit(r, 2 * k) == (gt[0] == '1'));
            FUZZ_CHECK(c.bit(r, 2 * k + 1) == (gt.back() == '1'));
        }
        for (int j = 2 * N; j < 64 * c.memoryRows.wordsPerRow(); j++) FUZZ_CHECK(!c.bit(r, j));
        r++;
    }
    FUZZ_CHECK(r == c.rowSites.size() && r == c.rowCount());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::string> texts = fuzz::parts(std::string(reinterpret_cast<const char*>(bytes), size), 5);
    if (texts.size() == 1) texts.push_back(texts[0]);
    std::vector<std::string> files;
    for (std::size_t k = 0; k < texts.size(); k++) {
        files.push_back(fuzz::scratch(k == 0 ? "like.vcf" : "c" + std::to_string(k) + ".vcf"));
        fuzz::put(files.back(), texts[k]);
    }
    const std::string out = fuzz::scratch("out");
    const std::string outputs[] = {out + ".hap.gz", out + ".hap.sample", out + ".gen.gz", out + ".gen.sample"};

    const futils::worker_threads threads;
    quorvel_program P;
    P.prefix = out;
    P.pass.threshold = 0.9;
    program_run D(P, files[0], threads);
    // A chunk of other bytes was read as what they are.
    auto checked = [&](std::size_t k) {
        if (fuzz::readsAsText(texts[k])) checkChunk(D, texts[k]);
    };
    if (fuzz::stopped(fuzz::wholeRun(P, D, files, checked))) {
        // A fault removes the outputs, the complete ones too.
        for (const std::string& f : outputs) FUZZ_CHECK(access(f.c_str(), F_OK) != 0);
    }
    for (const std::string& f : outputs) std::remove(f.c_str());
    for (const std::string& f : files) std::remove(f.c_str());
    return 0;
}
