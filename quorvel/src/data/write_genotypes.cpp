#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "write/haplotype_file.h"
#include "write/vcf_file.h"
#include "data/data.h"
#include "data/genotype_fields.h"
#include "run/messages.h"
#include "io/spill_file.h"
#include "io/streams.h"
#include "support/string_utils.h"
#include "io/thread_pool.h"

using sutils::span;

namespace {

bool same(const span& a, const span& b) { return a.size() == b.size() && std::equal(a.b, a.e, b.b); }
bool same(const span& a, const std::string& b) { return a.size() == b.size() && std::equal(a.b, a.e, b.data()); }

// Place of the first key equal to key among the ':'-separated keys of a
// FORMAT field; -1 when there is none.
template <std::size_t N>
int formatIndex(const span& format, const char (&key)[N]) {
    const char* p = format.b;
    span k;
    for (int i = 0; sutils::nextField(p, format.e, ':', k); i++)
        if (k.is(key)) return i;
    return -1;
}

// The part at place k of a ':'-separated sample field; false when the field
// has fewer parts (VCF lets trailing values be dropped).
bool formatPart(const span& field, int k, span& part) {
    const char* p = field.b;
    for (int i = 0; sutils::nextField(p, field.e, ':', part); i++)
        if (i == k) return true;
    return false;
}

// The first ','-separated values of a part, up to three; how many it has
// of them.
int leadingValues(const span& part, span v[3]) {
    const char* p = part.b;
    int n = 0;
    while (n < 3 && sutils::nextField(p, part.e, ',', v[n])) n++;
    return n;
}

double value(const span& v) { return sutils::parseDoubleInline(v.b, v.e); }

// "m / 10^f >= threshold" for the values of plainTriple, without dividing:
// for each f the least m that passes, found with the division itself, so
// that the answer is exactly the one the division would give.
class threshold_test {
public:
    explicit threshold_test(double t) {
        for (int f = 0; f <= 18; f++) {
            auto passes = [&](unsigned long long m) { return (double)m / sutils::kPow10[f] >= t; };
            unsigned long long lo = 0, hi = (1ULL << 53) + 1;  // hi: none passes
            if (passes(0)) hi = 0;
            while (lo + 1 < hi) {
                const unsigned long long mid = lo + (hi - lo) / 2;
                if (passes(mid)) hi = mid;
                else lo = mid;
            }
            least_[f] = hi;
        }
    }
    bool operator()(unsigned long long m, int f) const { return m >= least_[f]; }

private:
    unsigned long long least_[19];
};

// 10^x, remembered for the values met last: likelihoods come from few
// distinct texts, and pow is the costliest step of a likelihood entry.
class pow10_cache {
public:
    double operator()(double x) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        entry& en = table_[(bits ^ (bits >> 29) ^ (bits >> 41)) & (kSize - 1)];
        if (!en.used || en.key != bits) {
            en.key = bits;
            en.value = std::pow(10.0, x);
            en.used = true;
        }
        return en.value;
    }

private:
    static const std::size_t kSize = 4096;
    struct entry {
        std::uint64_t key = 0;
        double value = 0;
        bool used = false;
    };
    std::vector<entry> table_ = std::vector<entry>(kSize);
};

// The three values at the end of a genotype line, each written with five
// decimals (" 0.50000 0.25000 0.25000"), as floats: the nearest float to each
// text, as a VCF reader would take it.
void lastValues(const char* line, std::size_t end, float* v) {
    static const std::vector<float> table = [] {
        std::vector<float> t(100001);
        char text[16];
        for (int k = 0; k <= 100000; k++) {
            std::snprintf(text, sizeof text, "%d.%05d", k / 100000, k % 100000);
            t[k] = std::strtof(text, nullptr);
        }
        return t;
    }();
    for (int k = 2; k >= 0; k--) {
        std::size_t start = end;
        while (line[start - 1] != ' ') start--;
        long whole = 0;
        bool plain = end - start == 7 && line[start + 1] == '.';
        for (std::size_t c = start; plain && c < end; c++)
            if (c != start + 1) {
                plain = line[c] >= '0' && line[c] <= '9';
                whole = whole * 10 + (line[c] - '0');
            }
        v[k] = plain && whole <= 100000 ? table[whole] : std::strtof(std::string(line + start, end - start).c_str(), nullptr);
        end = start - 1;
    }
}

std::string percent(long long part, long long all) {
    return sutils::double2str(all ? part * 100.0 / all : 0.0, 2);
}

// The lines of a run of likelihoods lines, and of the chunk lines of the
// written sites among them, as the main thread read them; a worker thread
// checks and formats them. Progress and faults are printed by the main
// thread in line order when it takes the block back.
struct genotype_block : futils::ordered_jobs::job {
    struct entry {
        int s;               // sites passed after this line (for the progress)
        int written = -1;    // its place among the written sites of the block, or -1
        int site = -1;
        joined_result::step step;
        int chunk = -1;      // the chunk file of the chunk line
        std::string fault;   // a fault that the main thread met on reading this line
    };
    // What the block needs from the run.
    const data* D = nullptr;
    const std::vector<char>* haploid = nullptr;
    const threshold_test* test = nullptr;
    bool toGen = false, toVcf = false;

    std::vector<entry> entries;
    std::vector<std::string> ids;  // of the written sites, in order
    // The two lines of each written site, in order. The main thread reads
    // every line straight into the next free one, and takes it only for a
    // written site; the strings keep their room from block to block.
    std::vector<std::string> likeLines, chunkLines;
    std::size_t textSize = 0;  // of the lines taken

    // Results.
    // The genotype lines: the first genSize characters of gen, whose size
    // is only ever raised, so that room is not cleared line after line.
    std::string gen;
    std::size_t genSize = 0;
    std::vector<float> gp;  // three values per sample per written site
    long long post = 0, like = 0;
    int faultAt = -1;     // entry whose checks failed
    std::string fault;

    std::size_t written() const { return ids.size(); }
    // Room for n more characters from w on in gen.
    void room(std::size_t w, std::size_t n) {
        if (gen.size() < w + n) gen.resize(std::max(2 * gen.size(), w + n));
    }
    std::string& nextLine(std::vector<std::string>& lines) {
        if (lines.size() == written()) lines.emplace_back();
        return lines[written()];
    }
    void run() override;
    // Empties the block for the next lines, keeping the room of its buffers.
    void clear() {
        entries.clear();
        ids.clear();
        textSize = 0;
        genSize = 0;
        gp.clear();
        post = like = 0;
        faultAt = -1;
        fault.clear();
    }
};

thread_local pow10_cache pow10;

// Up to the first nine fields of a line (tab-separated, runs of tabs count
// as one).
void leadingFields(const std::string& line, span f[9]) {
    const char* p = line.data();
    const char* const e = p + line.size();
    for (int k = 0; k < 9 && sutils::nextField(p, e, '\t', f[k]); k++) {
    }
}

void genotype_block::run() {
    const data& D = *this->D;
    const site_list& M = D.M;
    const std::size_t N = D.I.size();
    const double threshold = D.threshold;
    const threshold_test& passes = *test;
    std::string number;
    if (toVcf) gp.resize(written() * 3 * N);
    for (std::size_t k = 0; k < entries.size(); k++) {
        const entry& e = entries[k];
        if (e.written < 0) continue;
        const int site = e.site;
        const std::string& chunkName = D.C[e.chunk]->id;
        bool ok = true;
        auto check = [&](bool good, const char* what, const std::string& file) {
            if (good || !ok) return;
            ok = false;
            faultAt = (int)k;
            fault = std::string("Check failed: ") + what + " at pos=" + std::to_string(M.pos(site)) + " in [" + file + "]";
        };
        // Only the leading fields are split: the sample columns of the
        // chunk line are walked once, and those of the likelihoods line
        // only up to the few that are needed.
        const std::string& likeLine = likeLines[e.written];
        const std::string& chunkLine = chunkLines[e.written];
        const char* const le = likeLine.data() + likeLine.size();
        const char* const ce = chunkLine.data() + chunkLine.size();
        const std::size_t likeFields = sutils::countFields(likeLine.data(), le, '\t');
        const std::size_t chunkFields = sutils::countFields(chunkLine.data(), ce, '\t');
        span like_tok[9], chunk_tok[9];
        leadingFields(likeLine, like_tok);
        leadingFields(chunkLine, chunk_tok);
        check(same(chunk_tok[1], like_tok[1]), "chunk_tok[1] == like_tok[1]", chunkName);
        check(same(chunk_tok[3], like_tok[3]), "chunk_tok[3] == like_tok[3]", chunkName);
        check(same(chunk_tok[4], like_tok[4]), "chunk_tok[4] == like_tok[4]", chunkName);
        check(chunkFields == likeFields, "chunk_tok.size() == like_tok.size()", chunkName);
        check(sutils::str2int(like_tok[1]) == M.pos(site), "atoi(like_tok[1].c_str()) == site->pos", D.id);
        check(same(like_tok[3], M.a0(site)), "like_tok[3] == site->a0", D.id);
        check(same(like_tok[4], M.a1(site)), "like_tok[4] == site->a1", D.id);
        // One entry per sample of the header: a line with more sample
        // columns has no haploid flag for the extra ones, and one with
        // fewer would give a genotype line short of samples.
        check(likeFields == 9 + N, "like_tok.size() == 9 + #samples", D.id);
        const int like_idx_gl = ok && likeFields > 8 ? formatIndex(like_tok[8], "GL") : -1;
        check(like_idx_gl >= 0, "like_idx_gl >= 0", D.id);
        const int chunk_idx_gp = ok && chunkFields > 8 ? formatIndex(chunk_tok[8], "GP") : -1;
        check(chunk_idx_gp >= 0, "chunk_idx_gp >= 0", chunkName);
        if (!ok) return;

        // Formatted in place, and cut off again if the output takes no
        // genotype lines. A sample takes at most 24 characters here, but
        // for the formatting of an odd likelihood, which makes room itself.
        const std::size_t lineStart = genSize;
        number.clear();
        appendSiteFields(number, M, site, ids[e.written]);
        room(lineStart, number.size() + 24 * N + 1);
        std::memcpy(&gen[lineStart], number.data(), number.size());
        std::size_t w = lineStart + number.size();
        float* const values = toVcf ? &gp[3 * N * e.written] : nullptr;
        const char* cp = chunk_tok[8].e;  // the chunk line, from one sample field to the next
        const char* lp = like_tok[8].b;   // the likelihoods line, at the start of field likeCol
        std::size_t likeCol = 8;
        for (std::size_t i = 9; i < 9 + N; i++) {
            float* const entry = values ? values + 3 * (i - 9) : nullptr;
            while (*cp == '\t') cp++;  // a field follows: the fields were counted
            span part, v[3];
            // Later tests override earlier ones, so the highest genotype
            // that reaches the threshold wins: test from the top down and
            // stop at the first.
            int g = -1;
            unsigned long long m[3];
            int f[3];
            const char* const fieldStart = cp;
            if (commonTriple(cp, ce, chunk_idx_gp, m, f) || plainTriple(cp, ce, chunk_idx_gp, m, f)) {
                if (passes(m[2], f[2])) g = 2;
                else if (!(*haploid)[i - 9] && passes(m[1], f[1])) g = 1;
                else if (passes(m[0], f[0])) g = 0;
                if (cp < ce && *cp != '\t') cp = sutils::advanceFields(cp, ce, '\t', 1);
            } else {
                cp = static_cast<const char*>(std::memchr(fieldStart, '\t', ce - fieldStart));
                if (!cp) cp = ce;
                if (formatPart(span{fieldStart, cp}, chunk_idx_gp, part) && !part.is(".")) {
                    const int n = leadingValues(part, v);
                    if (n == 2) {
                        // A haploid call's GP: the two homozygotes, with no
                        // heterozygote to reach the threshold.
                        if (value(v[1]) >= threshold) g = 2;
                        else if (value(v[0]) >= threshold) g = 0;
                    } else {
                        check(n == 3, "three GP values", chunkName);
                        if (!ok) return;
                        if (value(v[2]) >= threshold) g = 2;
                        else if (!(*haploid)[i - 9] && value(v[1]) >= threshold) g = 1;
                        else if (value(v[0]) >= threshold) g = 0;
                    }
                }
            }
            if (g >= 0) {
                std::memcpy(&gen[w], g == 0 ? " 1 0 0" : g == 1 ? " 0 1 0" : " 0 0 1", 6);
                w += 6;
                post++;
                if (entry)
                    for (int c = 0; c < 3; c++) entry[c] = c == g;
                continue;
            }
            like++;
            lp = sutils::advanceFields(lp, le, '\t', i - likeCol);
            likeCol = i;
            const char* likeEnd = static_cast<const char*>(std::memchr(lp, '\t', le - lp));
            const span likeField{lp, likeEnd ? likeEnd : le};
            if (likeField.is(".") || !formatPart(likeField, like_idx_gl, part) || part.is(".")) {
                std::memcpy(&gen[w], " 0.333 0.333 0.333", 18);
                w += 18;
                if (entry) entry[0] = entry[1] = entry[2] = 0.333f;
                continue;
            }
            check(leadingValues(part, v) == 3, "three GL values", D.id);
            if (!ok) return;
            const double l0 = pow10(value(v[0])), l1 = pow10(value(v[1])), l2 = pow10(value(v[2]));
            const double sum = l0 + l1 + l2;
            for (double l : {l0, l1, l2}) {
                number.clear();
                sutils::appendFixed(number, l / sum, 5);
                // Room for the rest of the samples as well.
                room(w, 1 + number.size() + 24 * (9 + N - i));
                gen[w++] = ' ';
                std::memcpy(&gen[w], number.data(), number.size());
                w += number.size();
            }
            if (entry) lastValues(gen.data(), w, entry);
        }
        gen[w++] = '\n';
        genSize = toGen ? w : lineStart;
    }
}

}  // namespace

void data::writeGenotypes(const std::string& output, const std::string& vcf,
                          const std::vector<std::string>& provenance) {
    const bool toGen = !output.empty();
    const std::string gen = output + ".gen.gz", sample = output + ".gen.sample";
    if (toGen) {
        std::cout << "Writing samples in [" << sample << "]" << std::endl;
        if (fault f = writeSampleFile(sample, I)) msg::fail(f);
        std::cout << "Writing genotypes in [" << gen << "]" << std::endl;
    }
    if (!vcf.empty()) std::cout << "Writing phased VCF in [" << vcf << "]" << std::endl;
    const joined_result joinedResult = joined();

    long long geno_post = 0, geno_like = 0;
    int prev_chunk = -1;
    ofile out;
    if (toGen) {
        // Probabilities compress less well than haplotypes: at the default
        // level the file would be 16% larger than gzip -6 makes it.
        out.compressionLevel(6);
        msg::openOutput(out, gen);
    }
    std::unique_ptr<vcf_writer> vcfOut;
    if (!vcf.empty()) {
        vcfOut.reset(new vcf_writer(joinedResult));
        if (fault f = vcfOut->open(vcf, contigs, provenance, I, true)) msg::fail(f);
    }
    ifile like;
    msg::openInput(like, id);
    ifile chunkIn;

    const std::vector<char> haploid(males.begin(), males.end());
    const threshold_test passes(threshold);
    const int S = M.size();
    const std::size_t N = I.size();

    // The main thread reads both files and hands blocks of lines to the
    // worker threads, which check and format them; it takes the blocks back
    // in order and writes them, printing the progress of every line and the
    // first fault where the reading met it.
    futils::ordered_jobs jobs(futils::threads() > 1 ? 2 * futils::threads() : 1);
    // Blocks are used again once taken back: their buffers keep their room,
    // so that the memory is not handed back and forth with the system.
    std::vector<std::unique_ptr<genotype_block>> spare;
    auto takeBack = [&](futils::ordered_jobs::job* j) {
        std::unique_ptr<genotype_block> b(static_cast<genotype_block*>(j));
        std::size_t w = 0;
        for (std::size_t k = 0; k < b->entries.size(); k++) {
            const genotype_block::entry& e = b->entries[k];
            if (!e.fault.empty()) msg::fail(e.fault);
            if ((int)k == b->faultAt) msg::fail(b->fault);
            if (e.written >= 0 && vcfOut)
                if (fault f = vcfOut->write(e.step, &b->gp[3 * N * w++])) msg::fail(f);
            if (e.s % 100 == 0) std::cout << "\r" << e.s << " / " << S << std::flush;
        }
        geno_post += b->post;
        geno_like += b->like;
        if (toGen) out.write(b->gen.data(), b->genSize);
        b->clear();
        spare.push_back(std::move(b));
    };
    genotype_block* block = nullptr;
    auto give = [&] {
        while (jobs.full()) takeBack(jobs.take());
        jobs.give(block);
        block = nullptr;
    };
    auto startBlock = [&] {
        if (block) return;
        if (spare.empty()) {
            block = new genotype_block;
        } else {
            block = spare.back().release();
            spare.pop_back();
        }
        block->D = this;
        block->haploid = &haploid;
        block->test = &passes;
        block->toGen = toGen;
        block->toVcf = (bool)vcfOut;
    };
    // A fault met on reading stops the reading; the blocks before it are
    // taken back first, so that it comes out in its place.
    auto readFault = [&](const std::string& text) {
        startBlock();
        genotype_block::entry e;
        e.fault = text;
        block->entries.push_back(e);
        give();
        while (futils::ordered_jobs::job* j = jobs.take()) takeBack(j);
    };
    auto checkFault = [&](int site, const char* what, const std::string& file) {
        readFault(std::string("Check failed: ") + what + " at pos=" + std::to_string(M.pos(site)) + " in [" + file + "]");
    };
    const std::size_t kBlockText = 2 << 20;

    // The written sites, in catalogue order; the likelihoods lines of the
    // others are only passed over.
    joined_result::walk walk = joinedResult.begin();
    site_list::id_reader ids(M);
    joined_result::step next;
    bool more = walk.next(next);
    int s = 0;
    while (s < S) {
        // Every line is read into the block's next free line, which is
        // taken only for a written site.
        startBlock();
        std::string& line = block->nextLine(block->likeLines);
        if (!like.readLine(line)) {
            if (like.damaged()) readFault("Damaged compressed file [" + id + "]");
            checkFault(s, "likelihoods line found", id);
        }
        if (!line.empty() && line[0] == '#') continue;
        genotype_block::entry e;
        // The fifth field decides whether the line is one of the catalogue.
        const char* p = line.data();
        const char* end = p + line.size();
        span f[5];
        int nf = 0;
        while (nf < 5 && sutils::nextField(p, end, '\t', f[nf])) nf++;
        const bool kept = nf == 5 && sutils::keptAlt(f[4].b, f[4].e);
        if (kept && more && next.site == s) {
            const int c = next.chunk;
            if (c != prev_chunk) {
                if (prev_chunk >= 0) chunkIn.close();
                if (!chunkIn.open(C[c]->id)) readFault("Cannot open file [" + C[c]->id + "]");
                prev_chunk = c;
            }
            // The site's chunk line lies ahead of the one found last.
            std::string& cline = block->nextLine(block->chunkLines);
            bool found = false;
            while (!found && chunkIn.readLine(cline)) {
                if (!cline.empty() && cline[0] == '#') continue;
                const char* q = cline.data();
                const char* qe = q + cline.size();
                span g[5];
                int ng = 0;
                while (ng < 5 && sutils::nextField(q, qe, '\t', g[ng])) ng++;
                found = ng == 5 && sutils::str2int(g[1]) == M.pos(s) && M.allelesAre(s, g[3], g[4]);
            }
            if (!found) {
                if (chunkIn.damaged()) readFault("Damaged compressed file [" + C[c]->id + "]");
                checkFault(s, "chunk line found", C[c]->id);
            }
            e.written = (int)block->written();
            e.site = s;
            e.step = next;
            e.chunk = c;
            block->textSize += line.size() + cline.size();
            block->ids.push_back(ids.id(s));
            if (ids.failed()) readFault(spill::failure());
            more = walk.next(next);
        }
        if (kept) s++;
        e.s = s;
        block->entries.push_back(e);
        if (block->textSize >= kBlockText) give();
    }
    if (block) give();
    while (futils::ordered_jobs::job* j = jobs.take()) takeBack(j);

    std::cout << "\r  * #fixd = " << geno_post << " (" << percent(geno_post, geno_post + geno_like) << "%)" << std::endl;
    std::cout << "  * #miss = " << geno_like << " (" << percent(geno_like, geno_post + geno_like) << "%)" << std::endl;
    like.close();
    if (toGen) msg::closeOutput(out);
    if (vcfOut)
        if (fault f = vcfOut->close()) msg::fail(f);
    if (prev_chunk >= 0) chunkIn.close();
}
