#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "chunk/haplotype_file.h"
#include "chunk/vcf_file.h"
#include "data/data.h"
#include "utils/messages.h"
#include "utils/streams.h"
#include "utils/string_utils.h"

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

// The first three ','-separated values of a part; false when it has fewer.
bool threeValues(const span& part, span v[3]) {
    const char* p = part.b;
    for (int i = 0; i < 3; i++)
        if (!sutils::nextField(p, part.e, ',', v[i])) return false;
    return true;
}

double value(const span& v) { return sutils::parseDoubleInline(v.b, v.e); }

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
void lastValues(const std::string& line, float* v) {
    static const std::vector<float> table = [] {
        std::vector<float> t(100001);
        char text[16];
        for (int k = 0; k <= 100000; k++) {
            std::snprintf(text, sizeof text, "%d.%05d", k / 100000, k % 100000);
            t[k] = std::strtof(text, nullptr);
        }
        return t;
    }();
    std::size_t end = line.size();
    for (int k = 2; k >= 0; k--) {
        const std::size_t start = line.rfind(' ', end - 1) + 1;
        long whole = 0;
        bool plain = end - start == 7 && line[start + 1] == '.';
        for (std::size_t c = start; plain && c < end; c++)
            if (c != start + 1) {
                plain = line[c] >= '0' && line[c] <= '9';
                whole = whole * 10 + (line[c] - '0');
            }
        v[k] = plain && whole <= 100000 ? table[whole] : std::strtof(line.substr(start, end - start).c_str(), nullptr);
        end = start - 1;
    }
}

std::string percent(long long part, long long all) {
    return sutils::double2str(all ? part * 100.0 / all : 0.0, 2);
}

}  // namespace

void data::writeGenotypes(const std::string& output, const std::string& vcf,
                          const std::vector<std::string>& provenance) {
    const bool toGen = !output.empty();
    const std::string gen = output + ".gen.gz", sample = output + ".gen.sample";
    if (toGen) {
        std::cout << "Writing samples in [" << sample << "]" << std::endl;
        writeSampleFile(sample, I);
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
    if (!vcf.empty()) vcfOut.reset(new vcf_writer(vcf, joinedResult, contigs, provenance, I, true));
    // The VCF's GP: the three values of each sample's entry as written.
    std::vector<float> gp(vcfOut ? 3 * I.size() : 0);
    ifile like;
    msg::openInput(like, id);
    ifile chunkIn;
    std::string chunkName;

    const std::vector<char> haploid(males.begin(), males.end());
    const int S = M.size();
    std::string line, cline, buf;
    buf.reserve(kWriteBlock + 64 * I.size() + 256);
    std::vector<span> like_tok, chunk_tok;
    pow10_cache pow10;
    int site = -1;
    auto check = [&](bool ok, const char* text, const std::string& file) {
        if (!ok)
            msg::fail(std::string("Check failed: ") + text + " at pos=" + std::to_string(M.pos(site)) + " in [" + file +
                      "]");
    };

    // The written sites, in catalogue order; the likelihoods lines of the
    // others are only passed over.
    joined_result::walk walk = joinedResult.begin();
    site_list::id_reader ids(M);
    joined_result::step next;
    bool more = walk.next(next);
    int s = 0;
    while (s < S) {
        site = s;
        if (!std::getline(like, line)) {
            msg::checkInputEnd(like);
            check(false, "likelihoods line found", id);
        }
        if (!line.empty() && line[0] == '#') continue;
        sutils::splitFields(line.data(), line.data() + line.size(), '\t', like_tok);
        const bool kept = like_tok.size() >= 5 && sutils::keptAlt(like_tok[4].b, like_tok[4].e);
        if (kept && more && next.site == site) {
            const int c = next.chunk;
            if (c != prev_chunk) {
                if (prev_chunk >= 0) chunkIn.close();
                chunkName = C[c]->id;
                msg::openInput(chunkIn, chunkName);
                prev_chunk = c;
            }
            // The site's chunk line lies ahead of the one found last.
            bool found = false;
            while (!found && std::getline(chunkIn, cline)) {
                if (!cline.empty() && cline[0] == '#') continue;
                const char* p = cline.data();
                const char* e = p + cline.size();
                span f[5];
                int nf = 0;
                while (nf < 5 && sutils::nextField(p, e, '\t', f[nf])) nf++;
                found = nf == 5 && sutils::str2int(f[1]) == M.pos(site) && M.allelesAre(site, f[3], f[4]);
            }
            if (!found) {
                msg::checkInputEnd(chunkIn);
                check(false, "chunk line found", chunkName);
            }
            sutils::splitFields(cline.data(), cline.data() + cline.size(), '\t', chunk_tok);

            check(same(chunk_tok[1], like_tok[1]), "chunk_tok[1] == like_tok[1]", chunkName);
            check(same(chunk_tok[3], like_tok[3]), "chunk_tok[3] == like_tok[3]", chunkName);
            check(same(chunk_tok[4], like_tok[4]), "chunk_tok[4] == like_tok[4]", chunkName);
            check(chunk_tok.size() == like_tok.size(), "chunk_tok.size() == like_tok.size()", chunkName);
            check(sutils::str2int(like_tok[1]) == M.pos(site), "atoi(like_tok[1].c_str()) == site->pos", id);
            check(same(like_tok[3], M.a0(site)), "like_tok[3] == site->a0", id);
            check(same(like_tok[4], M.a1(site)), "like_tok[4] == site->a1", id);
            // One entry per sample of the header: a line with more sample
            // columns has no haploid flag for the extra ones, and one with
            // fewer would give a genotype line short of samples.
            check(like_tok.size() == 9 + I.size(), "like_tok.size() == 9 + #samples", id);
            const int like_idx_gl = like_tok.size() > 8 ? formatIndex(like_tok[8], "GL") : -1;
            check(like_idx_gl >= 0, "like_idx_gl >= 0", id);
            const int chunk_idx_gp = chunk_tok.size() > 8 ? formatIndex(chunk_tok[8], "GP") : -1;
            check(chunk_idx_gp >= 0, "chunk_idx_gp >= 0", chunkName);

            appendSiteFields(buf, M, site, ids.id(site));
            for (std::size_t i = 9; i < like_tok.size(); i++) {
                float* const entry = vcfOut ? &gp[3 * (i - 9)] : nullptr;
                span part, v[3];
                // Later tests override earlier ones, so the highest genotype
                // that reaches the threshold wins: test from the top down
                // and stop at the first.
                int g = -1;
                if (formatPart(chunk_tok[i], chunk_idx_gp, part) && !part.is(".")) {
                    check(threeValues(part, v), "three GP values", chunkName);
                    if (value(v[2]) >= threshold) g = 2;
                    else if (!haploid[i - 9] && value(v[1]) >= threshold) g = 1;
                    else if (value(v[0]) >= threshold) g = 0;
                }
                if (g >= 0) {
                    buf.append(g == 0 ? " 1 0 0" : g == 1 ? " 0 1 0" : " 0 0 1", 6);
                    geno_post++;
                    if (entry)
                        for (int k = 0; k < 3; k++) entry[k] = k == g;
                    continue;
                }
                geno_like++;
                if (like_tok[i].is(".") || !formatPart(like_tok[i], like_idx_gl, part) || part.is(".")) {
                    buf.append(" 0.333 0.333 0.333", 18);
                    if (entry) entry[0] = entry[1] = entry[2] = 0.333f;
                    continue;
                }
                check(threeValues(part, v), "three GL values", id);
                const double l0 = pow10(value(v[0])), l1 = pow10(value(v[1])), l2 = pow10(value(v[2]));
                const double sum = l0 + l1 + l2;
                buf += ' ';
                sutils::appendFixed(buf, l0 / sum, 5);
                buf += ' ';
                sutils::appendFixed(buf, l1 / sum, 5);
                buf += ' ';
                sutils::appendFixed(buf, l2 / sum, 5);
                if (entry) lastValues(buf, entry);
            }
            buf += '\n';
            if (vcfOut) vcfOut->write(next, gp.data());
            if (!toGen) {
                buf.clear();
            } else if (buf.size() >= kWriteBlock) {
                out.write(buf.data(), buf.size());
                buf.clear();
            }
            more = walk.next(next);
        }
        if (kept) s++;
        if (s % 100 == 0) std::cout << "\r" << s << " / " << S << std::flush;
    }
    if (toGen) out.write(buf.data(), buf.size());

    std::cout << "\r  * #fixd = " << geno_post << " (" << percent(geno_post, geno_post + geno_like) << "%)" << std::endl;
    std::cout << "  * #miss = " << geno_like << " (" << percent(geno_like, geno_post + geno_like) << "%)" << std::endl;
    like.close();
    if (toGen) msg::closeOutput(out);
    if (vcfOut) vcfOut->close();
    if (prev_chunk >= 0) chunkIn.close();
}
