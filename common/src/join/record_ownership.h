#ifndef JOIN_RECORD_OWNERSHIP_H
#define JOIN_RECORD_OWNERSHIP_H

#include <vector>

#include "join/chunk.h"
#include "join/site_list.h"

// Which chunk supplies a record that is no site of the run (one of more
// than two alleles): the chunk whose stretch of positions holds it. A
// chunk's stretch runs from the position of the first site it supplies up
// to, not including, the first site the next supplying chunk supplies; the
// first chunk's from the chromosome's start, the last one's to its end. A
// chunk that supplies no site has an empty stretch. So every such record
// is written once, by the chunk that supplies the sites around it.
struct position_stretch {
    long long from = 0, to = 0;  // [from, to)
    bool holds(long long pos) const { return pos >= from && pos < to; }
};

// The stretch of each chunk, by place in the sorted chunk list, once the
// sites are mapped to their suppliers.
std::vector<position_stretch> ownedStretches(const std::vector<chunk*>& chunks, const site_list& sites);

// The records that are no sites of the run and that the chunks supply by
// their stretches (chunk::otherPositions): what the VCF output keeps and
// the biallelic outputs leave out.
long suppliedOtherRecords(const std::vector<chunk*>& chunks, const site_list& sites);

#endif
