#include <algorithm>
#include <iostream>
#include <string>

#include "chunk/chunk.h"
#include "utils/messages.h"
#include "utils/spill_file.h"

namespace {

// For every sample, over the overlap rows: same[i] = hamming(h11, h21) +
// hamming(h12, h22) and cross[i] = hamming(h11, h22) + hamming(h12, h21),
// counted in one pass over the packed rows instead of building the four
// haplotypes of each sample. The rows are brought back in blocks, so that a
// long overlap of many samples never needs to be in memory whole.
void overlapDistances(const chunk& c1, int b1, const chunk& c2, int b2, int osize, int N, std::vector<int>& same,
                      std::vector<int>& cross) {
    typedef bitrows::word word;
    const word low = 0x5555555555555555ULL;
    same.assign(N, 0);
    cross.assign(N, 0);
    const int words = c1.wordsPerRow();
    const std::size_t rowBytes = std::max<std::size_t>(1, words * sizeof(word));
    const int block = (int)std::max<std::size_t>(1, std::min<std::size_t>(osize, (1 << 20) / rowBytes));
    std::vector<word> rows1((std::size_t)block * words), rows2((std::size_t)block * words);
    for (int r0 = 0; r0 < osize; r0 += block) {
        const int n = std::min(block, osize - r0);
        if (!c1.loadRows(b1 + r0, n, rows1.data()) || !c2.loadRows(b2 + r0, n, rows2.data()))
            msg::fail(spill::failure());
        for (int r = 0; r < n; r++) {
            const word* a = rows1.data() + (std::size_t)r * words;
            const word* b = rows2.data() + (std::size_t)r * words;
            for (int w = 0; w < words; w++) {
                const word x = a[w] ^ b[w];
                const word y = a[w] ^ (((b[w] & low) << 1) | ((b[w] >> 1) & low));
                if (!(x | y)) continue;
                const int first = w * 32, last = std::min(N, first + 32);
                for (int i = first; i < last; i++) {
                    const int k = 2 * (i - first);
                    same[i] += (int)((x >> k) & 1) + (int)((x >> (k + 1)) & 1);
                    cross[i] += (int)((y >> k) & 1) + (int)((y >> (k + 1)) & 1);
                }
            }
        }
    }
}

}  // namespace

void chunk::assemble(chunk* pc) {
    const int e1 = (int)pc->mappingS.size() - 1;
    int b1 = -1;
    if (!mappingS.empty())
        for (int r = 0; r <= e1; r++)
            if (pc->mappingS[r] == mappingS[0]) {
                b1 = r;
                break;
            }
    if (b1 < 0) msg::fail("Chunk [" + id + "] does not overlap chunk [" + pc->id + "], code 1");

    const int b2 = 0;
    int e2 = -1;
    for (int r = 0; r < (int)mappingS.size(); r++)
        if (mappingS[r] == pc->mappingS[e1]) {
            e2 = r;
            break;
        }
    if (e2 < 0) msg::fail("Chunk [" + id + "] does not overlap chunk [" + pc->id + "], code 2");

    const int osize = e1 - b1 + 1, osize2 = e2 - b2 + 1;
    if (osize != osize2)
        msg::fail(std::string("Overlaps are ") + overlapWord + " between [" + id + "] does not overlap chunk [" +
                  pc->id + "] o1=" + std::to_string(osize) + " o2=" + std::to_string(osize2));

    const int keep = (osize + 1) / 2;  // overlap sites the predecessor supplies
    std::cout << "  * overlap=" << osize << std::endl;
    std::cout << "  * prev chunk end = " << pc->mappingS[b1 + keep - 1] << std::endl;
    // A chunk that is all overlap may have no row left to supply anything.
    std::cout << "  * curr chunk beg = " << (keep < (int)mappingS.size() ? mappingS[keep] : -1) << std::endl;

    for (int r = b1 + keep; r <= e1; r++) pc->mappingS[r] = -1;
    for (int r = b2; r <= e2 - osize / 2; r++) mappingS[r] = -1;

    const int N = (int)switches.size();
    int n_switches = 0;
    std::vector<int> same, cross;
    overlapDistances(*pc, b1, *this, b2, osize, N, same, cross);
    for (int i = 0; i < N; i++) {
        int score0 = same[i], score1 = cross[i];
        // The predecessor's haplotype that runs with the first chunk's first
        // one is its stored second: the two sums change roles.
        if (pc->switches[i]) std::swap(score0, score1);
        switches[i] = score1 < score0;
        n_switches += score1 < score0;
    }
    std::cout << "  * #switches=" << n_switches << " out of " << N << " possible" << std::endl;
}
