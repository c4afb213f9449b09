#include <iostream>
#include <string>

#include "chunk/chunk.h"
#include "chunk/measures.h"
#include "utils/messages.h"

namespace {

// Bits b of rows first..last, in row order: one haplotype over the overlap.
std::vector<bool> haplotype(const bitrows& H, int first, int last, int b) {
    std::vector<bool> h(last - first + 1);
    for (int r = first; r <= last; r++) h[r - first] = H.get(r, b);
    return h;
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
    for (int i = 0; i < N; i++) {
        std::vector<bool> h11 = haplotype(pc->H, b1, e1, 2 * i), h12 = haplotype(pc->H, b1, e1, 2 * i + 1);
        std::vector<bool> h21 = haplotype(H, b2, e2, 2 * i), h22 = haplotype(H, b2, e2, 2 * i + 1);
        int score0, score1;
        if (!pc->switches[i]) {
            score0 = hamming(h11, h21) + hamming(h12, h22);
            score1 = hamming(h11, h22) + hamming(h12, h21);
        } else {
            // The predecessor's haplotype that runs with the first chunk's
            // first one is its stored second.
            score0 = hamming(h12, h21) + hamming(h11, h22);
            score1 = hamming(h12, h22) + hamming(h11, h21);
        }
        switches[i] = score1 < score0;
        n_switches += score1 < score0;
    }
    std::cout << "  * #switches=" << n_switches << " out of " << N << " possible" << std::endl;
}
