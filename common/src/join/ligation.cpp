#include "join/ligation.h"

#include <algorithm>
#include <string>

#include "io/spill_file.h"
#include "support/bit_count.h"

namespace {

// For every sample, over the overlap rows: same[i] = hamming(h11, h21) +
// hamming(h12, h22) and cross[i] = hamming(h11, h22) + hamming(h12, h21),
// counted in one pass over the packed rows instead of building the four
// haplotypes of each sample. The rows are brought back in blocks, so that a
// long overlap of many samples never needs to be in memory whole. differing
// gets the sample-sites whose allele counts differ.
fault overlapDistances(const chunk& c1, int first1, const chunk& c2, int first2, int osize, int N,
                       std::vector<int>& same, std::vector<int>& cross, long long& differing) {
    typedef bitrows::word word;
    const word low = 0x5555555555555555ULL;
    same.assign(N, 0);
    cross.assign(N, 0);
    differing = 0;
    const int words = c1.wordsPerRow();
    const std::size_t rowBytes = std::max<std::size_t>(1, words * sizeof(word));
    const int block = (int)std::max<std::size_t>(1, std::min<std::size_t>(osize, (1 << 20) / rowBytes));
    std::vector<word> rows1((std::size_t)block * words), rows2((std::size_t)block * words);
    for (int r0 = 0; r0 < osize; r0 += block) {
        const int n = std::min(block, osize - r0);
        if (fault f = c1.loadRows(first1 + r0, n, rows1.data())) return f;
        if (fault f = c2.loadRows(first2 + r0, n, rows2.data())) return f;
        for (int r = 0; r < n; r++) {
            const word* a = rows1.data() + (std::size_t)r * words;
            const word* b = rows2.data() + (std::size_t)r * words;
            for (int w = 0; w < words; w++) {
                const word x = a[w] ^ b[w];
                const word y = a[w] ^ (((b[w] & low) << 1) | ((b[w] >> 1) & low));
                if (!(x | y)) continue;
                // A genotype is its heterozygous bit (first ^ second allele)
                // and its homozygous-alternative bit (first & second), one
                // pair per sample; the samples whose pairs differ are
                // counted at once. Bits past the last sample are clear in
                // both rows.
                const word u1 = a[w] & low, u2 = (a[w] >> 1) & low;
                const word v1 = b[w] & low, v2 = (b[w] >> 1) & low;
                differing += popcount64(((u1 ^ u2) ^ (v1 ^ v2)) | ((u1 & u2) ^ (v1 & v2)));
                const int first = w * 32, last = std::min(N, first + 32);
                for (int i = first; i < last; i++) {
                    const int k = 2 * (i - first);
                    same[i] += (int)((x >> k) & 1) + (int)((x >> (k + 1)) & 1);
                    cross[i] += (int)((y >> k) & 1) + (int)((y >> (k + 1)) & 1);
                }
            }
        }
    }
    return fault();
}

// The first of rows [0, end) that stands for site, -1 for none.
int firstRowOf(const std::vector<int>& rowSites, int site, int end) {
    for (int r = 0; r < end; r++)
        if (rowSites[r] == site) return r;
    return -1;
}

}  // namespace

fault ligate(chunk& earlier, chunk& later, const char* differWord, junction& out) {
    out = junction();
    out.earlier = &earlier;
    out.later = &later;
    const std::vector<int>& prev = earlier.rowSites;
    std::vector<int>& curr = later.rowSites;
    // The overlap: rows earlierFirst to earlierLast of the earlier chunk,
    // laterFirst to laterLast of the later one.
    const int earlierLast = (int)prev.size() - 1;
    const int earlierFirst = curr.empty() ? -1 : firstRowOf(prev, curr[0], earlierLast + 1);
    if (earlierFirst < 0)
        return fault("Chunk [" + later.file + "] does not overlap chunk [" + earlier.file +
                     "], code 1: the later chunk's first site is not one that the earlier chunk supplies (a chunk "
                     "between them missing, or chunks that share no site)");

    const int laterFirst = 0;
    const int laterLast = firstRowOf(curr, prev[earlierLast], (int)curr.size());
    if (laterLast < 0)
        return fault("Chunk [" + later.file + "] does not overlap chunk [" + earlier.file +
                     "], code 2: the earlier chunk's last site is not among the later chunk's sites (a chunk that "
                     "ends inside the other, or one that lacks a site of the overlap)");

    const int osize = earlierLast - earlierFirst + 1, osize2 = laterLast - laterFirst + 1;
    // The overlap's rows are compared row by row: the two chunks must hold
    // the same sites there, not only as many.
    bool sameSites = osize == osize2;
    for (int r = 0; sameSites && r < osize; r++) sameSites = prev[earlierFirst + r] == curr[laterFirst + r];
    if (!sameSites)
        return fault(std::string("Overlaps are ") + differWord + " between [" + later.file +
                     "] does not overlap chunk [" + earlier.file + "] o1=" + std::to_string(osize) +
                     " o2=" + std::to_string(osize2) +
                     ": the two chunks hold different sites between the overlap's first and last site");

    const int keep = (osize + 1) / 2;  // overlap sites the earlier chunk supplies
    out.overlap = osize;
    out.firstSite = prev[earlierFirst];
    out.lastSite = prev[earlierLast];
    out.earlierEnd = prev[earlierFirst + keep - 1];
    // A chunk that is all overlap may have no row left to supply anything.
    out.laterBegin = keep < (int)curr.size() ? curr[keep] : -1;
    out.earlierFirstRow = earlierFirst;
    out.earlierKeptEnd = earlierFirst + keep;
    out.laterKeptFrom = laterLast - osize / 2 + 1;

    const int N = (int)later.exchanged.size();
    if (fault f = overlapDistances(earlier, earlierFirst, later, laterFirst, osize, N, out.sameOrder, out.exchangedOrder,
                                   out.differingGenotypes))
        return f;
    for (int r = earlierFirst + keep; r <= earlierLast; r++) earlier.rowSites[r] = -1;
    for (int r = laterFirst; r <= laterLast - osize / 2; r++) curr[r] = -1;
    for (int i = 0; i < N; i++) {
        // The earlier chunk's haplotype that runs with the first chunk's
        // first one is its stored second where it is exchanged: the two
        // sums change roles.
        if (earlier.exchanged[i]) std::swap(out.sameOrder[i], out.exchangedOrder[i]);
        later.exchanged[i] = out.exchangedOrder[i] < out.sameOrder[i];
        out.exchangedSamples += later.exchanged[i];
    }
    return fault();
}

std::string junctionLines(const junction& j, const site_list& sites, bool byPosition) {
    auto site = [&](int s) {
        if (!byPosition) return std::to_string(s);
        return s >= 0 ? "position " + std::to_string(sites.pos(s)) : std::string("none");
    };
    const std::string span = byPosition ? " (positions " + std::to_string(sites.pos(j.firstSite)) + " to " +
                                              std::to_string(sites.pos(j.lastSite)) + ")"
                                        : std::string();
    return "  * overlap=" + std::to_string(j.overlap) + span + "\n  * prev chunk end = " + site(j.earlierEnd) +
           "\n  * curr chunk beg = " + site(j.laterBegin) + "\n  * #switches=" + std::to_string(j.exchangedSamples) +
           " out of " + std::to_string(j.samples()) + " possible\n";
}
