#ifndef JOIN_LIGATION_H
#define JOIN_LIGATION_H

#include <string>
#include <vector>

#include "join/chunk.h"
#include "join/site_list.h"
#include "support/fault.h"

// What the join of a chunk to the one before it decided.
struct junction {
    const chunk* earlier = nullptr;
    const chunk* later = nullptr;
    int overlap = 0;          // sites the two chunks share
    int firstSite = -1;       // the first and the last of them
    int lastSite = -1;
    int earlierEnd = -1;      // the last overlap site the earlier chunk supplies
    int laterBegin = -1;      // the first site the later chunk supplies; -1 when it keeps none
    // In rows: the earlier chunk's first overlap row and the row after its
    // last kept one, and the later chunk's first kept row.
    int earlierFirstRow = -1, earlierKeptEnd = -1, laterKeptFrom = -1;
    // Per sample, the alleles that differ over the whole overlap when the
    // later chunk's two haplotypes are taken in the order of the first
    // chunk's, and exchanged. The later chunk's sample is exchanged where
    // the second is smaller; where both are equal the overlap says nothing
    // (a sample homozygous over it) and the stored order is kept.
    std::vector<int> sameOrder, exchangedOrder;
    int exchangedSamples = 0;  // samples exchanged in the later chunk relative to the earlier one
    // Sample-sites of the overlap whose genotypes, as allele counts (0, 1
    // or 2, whatever the order of the two haplotypes), differ between the
    // two chunks. Chunks of one study differ only where the tool imputed or
    // called a genotype anew; chunks of other samples, or of the same
    // samples in another order, differ at many.
    long long differingGenotypes = 0;

    int samples() const { return (int)sameOrder.size(); }
    // differingGenotypes as a share of the overlap's sample-sites (0 for none).
    double genotypeDiscordance() const {
        const double all = (double)samples() * overlap;
        return all > 0 ? differingGenotypes / all : 0.0;
    }
};

// Joins chunk later to earlier, the chunk before it in site order (whose
// own orientation is decided already): finds their overlap, gives its first
// half (the middle site of an odd one included) to earlier and the rest to
// later by marking the other chunk's rows -1, and decides later's
// orientation (chunk::exchanged).
// A fault when the two do not overlap as neighbours must; differWord is the
// word that the program's message for overlaps of different sizes uses.
fault ligate(chunk& earlier, chunk& later, const char* differWord, junction& out);

// The lines a program prints for a junction: "  * overlap=...", the sites
// where each chunk's part ends and begins, and the switch count. The sites
// are told by their index in sites, or, with byPosition, by their position
// (the plan of a split run, whose site list holds only the overlaps).
std::string junctionLines(const junction& j, const site_list& sites, bool byPosition = false);

#endif
