#ifndef JOIN_CHUNK_SITES_H
#define JOIN_CHUNK_SITES_H

#include <vector>

#include "join/chunk.h"
#include "join/site_list.h"
#include "support/fault.h"

// A run without a site VCF takes its sites from the chunks' own records:
// each chunk, as it is read, lists the sites of its rows in row order
// (chunk::ownSites, its rows mapped to that list). Once every chunk is read
// their lists are merged into the run's empty site list, by position, a
// site that several chunks hold (same position and alleles) listed once
// with the ID of the first chunk by position that holds it, and each
// chunk's rows mapped to the merged list; the chunks' own lists are then
// dropped. A fault when the chunks are of different chromosomes, when two
// chunks hold sites of one position in different orders (their rows could
// not both follow the list), or when the spill storage fails.
fault mergeChunkSites(const std::vector<chunk*>& chunks, site_list& sites);

#endif
