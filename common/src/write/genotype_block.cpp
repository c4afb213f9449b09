#include "write/genotype_block.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "write/haplotype_file.h"

using sutils::span;
using vcf_fields::commonTriple;
using vcf_fields::formatIndex;
using vcf_fields::formatPart;
using vcf_fields::leadingFields;
using vcf_fields::leadingValues;
using vcf_fields::numberOrMissing;
using vcf_fields::plainTriple;
using vcf_fields::same;
using vcf_fields::threshold_test;

namespace {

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

thread_local pow10_cache pow10;

// The plain decimals above 1 + kProbabilitySlack, for the quick readings
// (which read no sign).
const threshold_test aboveOne(std::nextafter(1 + kProbabilitySlack, 2.0));

// The count of ','-separated values of a part, of which leadingValues read
// n (at most three): all of them where a fourth may follow.
int valueCount(const span& part, const span v[3], int n) {
    return n == 3 && v[2].e != part.e ? (int)sutils::countFields(part.b, part.e, ',') : n;
}

// Whether the GT at the start of a sample field [b, e) is a haploid call:
// one allele before the first ':' or the field's end.
bool haploidCall(const char* b, const char* e) {
    const char* colon = static_cast<const char*>(std::memchr(b, ':', (std::size_t)(e - b)));
    return (colon ? colon : e) - b == 1;
}

// The genotype that the posteriors of the sample field at cp call (g, -1
// for none), read the quick ways, with cp left at the field's end; false,
// cp not moved, for a field that they do not read or whose values are no
// probabilities: the general reading then reads it.
inline bool quickCall(const char*& cp, const char* ce, int gpPlace, bool haploid, const threshold_test& passes,
                      int& g) {
    unsigned long long m[3];
    int f[3];
    const char* p = cp;
    if (commonTriple(p, ce, gpPlace, m, f)) {
        // Three decimals each: 1.000 at most.
        if (std::max(m[0], std::max(m[1], m[2])) > 1000) return false;
    } else if (!plainTriple(p, ce, gpPlace, m, f) || aboveOne(m[0], f[0]) || aboveOne(m[1], f[1]) ||
               aboveOne(m[2], f[2])) {
        return false;
    }
    // Later tests override earlier ones, so the highest genotype that
    // reaches the threshold wins: test from the top down and stop at the
    // first.
    if (passes(m[2], f[2])) g = 2;
    else if (!haploid && passes(m[1], f[1])) g = 1;
    else if (passes(m[0], f[0])) g = 0;
    if (p < ce && *p != '\t') p = sutils::advanceFields(p, ce, '\t', 1);
    cp = p;
    return true;
}

}  // namespace

void genotype_block::clear() {
    entries.clear();
    ids.clear();
    textSize = 0;
    genSize = 0;
    post = like = 0;
    faultAt = -1;
    failed = fault();
}

void genotype_block::failCheck(std::size_t k, const std::string& file, const std::string& what) {
    if (faultAt >= 0) return;
    faultAt = (int)k;
    const std::string kind = file == settings->likelihoodsFile ? "Likelihoods VCF [" : "Chunk [";
    failed = fault(kind + file + "]: its line of the site at position " +
                   std::to_string(settings->sites->pos(entries[k].site)) + " " + what);
}

void genotype_block::run() {
    for (std::size_t k = 0; k < entries.size(); k++) {
        const entry& e = entries[k];
        if (e.written < 0) continue;
        line_pair lines;
        if (!checkLines(k, lines) || !formatSite(k, lines)) return;
    }
}

bool genotype_block::checkLines(std::size_t k, line_pair& l) {
    const entry& e = entries[k];
    const site_list& sites = *settings->sites;
    const std::size_t N = settings->samples;
    const std::string& chunkName = settings->chunkFiles[e.chunk];
    const std::string& likeName = settings->likelihoodsFile;
    bool ok = true;
    // The message is made only for a check that fails.
    auto check = [&](bool good, const std::string& file, const auto& what) {
        if (good || !ok) return;
        ok = false;
        failCheck(k, file, what());
    };
    // Only the leading fields are split: the sample columns of the chunk
    // line are walked once, and those of the likelihoods line only up to the
    // few that are needed.
    const std::string& likeLine = likeLines[e.written];
    const std::string& chunkLine = chunkLines[e.written];
    l.like = likeLine.data();
    l.likeEnd = l.like + likeLine.size();
    l.chunk = chunkLine.data();
    l.chunkEnd = l.chunk + chunkLine.size();
    // A CRLF line's carriage return is no part of its last value.
    if (l.likeEnd > l.like && l.likeEnd[-1] == '\r') l.likeEnd--;
    if (l.chunkEnd > l.chunk && l.chunkEnd[-1] == '\r') l.chunkEnd--;
    l.likeFields = sutils::countFields(l.like, l.likeEnd, '\t');
    l.chunkFields = sutils::countFields(l.chunk, l.chunkEnd, '\t');
    leadingFields(l.like, l.likeEnd, l.likeTok, 9);
    leadingFields(l.chunk, l.chunkEnd, l.chunkTok, 9);
    const span* like_tok = l.likeTok;
    const span* chunk_tok = l.chunkTok;
    const int site = e.site;
    // The first reading checked all of this; a line at odds with it now
    // comes from a file that changed in between.
    const char* const changed = ": was the file changed while the run read it?";
    auto likeText = [&] { return "the likelihoods VCF [" + likeName + "]"; };
    // Positions as numbers, as the first reading found the sites ("0200"
    // is 200).
    int chunkPos = 0, likePos = -1;
    const bool positions = sutils::parsePosition(chunk_tok[1], chunkPos) && sutils::parsePosition(like_tok[1], likePos);
    check(positions && chunkPos == likePos && same(chunk_tok[3], like_tok[3]) && same(chunk_tok[4], like_tok[4]),
          chunkName, [&] {
              return "names POS, REF and ALT as [" + chunk_tok[1].str() + " " + chunk_tok[3].str() + " " +
                     chunk_tok[4].str() + "], " + likeText() + " as [" + like_tok[1].str() + " " + like_tok[3].str() +
                     " " + like_tok[4].str() + "]" + changed;
          });
    check(l.chunkFields == l.likeFields, chunkName, [&] {
        return "has " + std::to_string(l.chunkFields) + " fields, that of " + likeText() + " " +
               std::to_string(l.likeFields) + changed;
    });
    check(likePos == sites.pos(site) && same(like_tok[3], sites.a0(site)) &&
              same(like_tok[4], sites.a1(site)),
          likeName, [&] { return "is not the line read first there" + std::string(changed); });
    // One entry per sample of the header: a line with more sample columns
    // has no haploid flag for the extra ones, and one with fewer would give
    // a genotype line short of samples.
    check(l.likeFields == 9 + N, likeName, [&] {
        return "has " + std::to_string(l.likeFields > 9 ? l.likeFields - 9 : 0) + " sample columns, " +
               std::to_string(N) + " expected" + changed;
    });
    l.likeGl = ok && l.likeFields > 8 ? formatIndex(like_tok[8], "GL") : -1;
    check(l.likeGl >= 0, likeName, [&] { return "has no GL field in FORMAT [" + like_tok[8].str() + "]" + changed; });
    l.chunkGp = ok && l.chunkFields > 8 ? formatIndex(chunk_tok[8], "GP") : -1;
    check(l.chunkGp >= 0, chunkName, [&] { return "has no GP field in FORMAT [" + chunk_tok[8].str() + "]" + changed; });
    return ok;
}

bool genotype_block::calledGenotype(std::size_t k, const char*& cp, const char* ce, int gpPlace, bool haploid,
                                    int& g) {
    const double threshold = settings->threshold;
    const char* const fieldStart = cp;
    cp = static_cast<const char*>(std::memchr(fieldStart, '\t', ce - fieldStart));
    if (!cp) cp = ce;
    span part, v[3];
    if (!formatPart(span{fieldStart, cp}, gpPlace, part) || part.is(".")) return true;
    const int n = valueCount(part, v, leadingValues(part, v));
    double x[3];
    for (int i = 0; i < n && i < 3; i++) {
        const bool missing = v[i].is(".");
        if (!numberOrMissing(v[i], x[i]) || (!missing && !isProbability(x[i]))) {
            failCheck(k, settings->chunkFiles[entries[k].chunk],
                      std::string("has a GP value that is not ") +
                          (numberOrMissing(v[i], x[i]) ? "a probability from 0 to 1" : "a number") + ", [" +
                          v[i].str() + "] in [" + part.str() + "]");
            return false;
        }
    }
    // Two values are a haploid call's alone.
    if (n != 3 && (n != 2 || !haploidCall(fieldStart, cp))) {
        failCheck(k, settings->chunkFiles[entries[k].chunk],
                  "has a GP of " + std::to_string(n) + " values, [" + part.str() +
                      "]: 3 expected (2 for a haploid call)");
        return false;
    }
    if (n == 2) {
        // A haploid call's GP: the two homozygotes, with no heterozygote to
        // reach the threshold.
        if (x[1] >= threshold) g = 2;
        else if (x[0] >= threshold) g = 0;
        return true;
    }
    if (x[2] >= threshold) g = 2;
    else if (!haploid && x[1] >= threshold) g = 1;
    else if (x[0] >= threshold) g = 0;
    return true;
}

std::size_t genotype_block::beginLine(const entry& e) {
    const std::size_t N = settings->samples;
    // A sample takes at most 24 characters here, but for the formatting of
    // an odd likelihood, which makes room itself.
    std::string fields;
    appendSiteFields(fields, *settings->sites, e.site, ids[e.written]);
    room(genSize, fields.size() + 24 * N + 1);
    std::memcpy(&gen[genSize], fields.data(), fields.size());
    return genSize + fields.size();
}

bool genotype_block::appendLikelihoods(std::size_t k, const span& likeField, int glPlace, std::size_t samplesLeft,
                                       std::size_t& w) {
    span part, v[3];
    if (likeField.is(".") || !formatPart(likeField, glPlace, part) || part.is(".")) {
        std::memcpy(&gen[w], " 0.333 0.333 0.333", 18);
        w += 18;
        return true;
    }
    const int n = valueCount(part, v, leadingValues(part, v));
    double x[3];
    for (int c = 0; c < n && c < 3; c++) {
        if (!numberOrMissing(v[c], x[c]) || !std::isfinite(x[c])) {
            failCheck(k, settings->likelihoodsFile,
                      std::string("has a GL value that is not ") +
                          (numberOrMissing(v[c], x[c]) ? "a finite number" : "a number") + ", [" + v[c].str() +
                          "] in [" + part.str() + "]");
            return false;
        }
    }
    if (n != 3) {
        failCheck(k, settings->likelihoodsFile,
                  "has a GL of " + std::to_string(n) + " values, [" + part.str() + "]: 3 expected");
        return false;
    }
    double l0 = pow10(x[0]), l1 = pow10(x[1]), l2 = pow10(x[2]);
    double sum = l0 + l1 + l2;
    // Where every 10^GL rounds to 0 (GL far below 0, as unnormalised
    // log-likelihoods are) or one overflows, the values relative to the
    // largest: the same ratios, and one of them 1. Elsewhere the plain
    // quotients stay as they always were.
    if (!(sum > 0 && sum <= std::numeric_limits<double>::max())) {
        const double top = std::max(x[0], std::max(x[1], x[2]));
        l0 = pow10(x[0] - top);
        l1 = pow10(x[1] - top);
        l2 = pow10(x[2] - top);
        sum = l0 + l1 + l2;
    }
    std::string number;
    for (double lv : {l0, l1, l2}) {
        number.clear();
        sutils::appendFixed(number, lv / sum, 5);
        // Room for the rest of the samples as well.
        room(w, 1 + number.size() + 24 * samplesLeft);
        gen[w++] = ' ';
        std::memcpy(&gen[w], number.data(), number.size());
        w += number.size();
    }
    return true;
}

bool genotype_block::formatSite(std::size_t k, const line_pair& l) {
    const entry& e = entries[k];
    const std::size_t N = settings->samples;
    std::size_t w = beginLine(e);
    const char* cp = l.chunkTok[8].e;  // the chunk line, from one sample field to the next
    const char* lp = l.likeTok[8].b;   // the likelihoods line, at the start of field likeCol
    std::size_t likeCol = 8;
    const threshold_test& passes = settings->passes;
    const char* const ce = l.chunkEnd;
    for (std::size_t i = 9; i < 9 + N; i++) {
        while (*cp == '\t') cp++;  // a field follows: the fields were counted
        const bool haploid = settings->haploid[i - 9];
        int g = -1;
        if (!quickCall(cp, ce, l.chunkGp, haploid, passes, g) && !calledGenotype(k, cp, ce, l.chunkGp, haploid, g))
            return false;
        if (g >= 0) {
            std::memcpy(&gen[w], g == 0 ? " 1 0 0" : g == 1 ? " 0 1 0" : " 0 0 1", 6);
            w += 6;
            post++;
            continue;
        }
        like++;
        lp = sutils::advanceFields(lp, l.likeEnd, '\t', i - likeCol);
        likeCol = i;
        const char* likeEnd = static_cast<const char*>(std::memchr(lp, '\t', l.likeEnd - lp));
        if (!appendLikelihoods(k, span{lp, likeEnd ? likeEnd : l.likeEnd}, l.likeGl, 9 + N - i, w)) return false;
    }
    gen[w++] = '\n';
    genSize = w;
    return true;
}
