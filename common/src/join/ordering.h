#ifndef JOIN_ORDERING_H
#define JOIN_ORDERING_H

#include <functional>
#include <vector>

#include "join/chunk.h"
#include "join/ligation.h"
#include "join/site_list.h"
#include "support/fault.h"

// What a program hears of a join while it goes on, to tell its user.
struct join_steps {
    // Before each ligation, with the two chunks in order.
    std::function<void(const chunk& earlier, const chunk& later)> joining;
    // After it, with what it decided; a fault stops the join there.
    std::function<fault(const junction&)> joined;
};

// Sorts the chunks by their first site (less_than_chunk; chunks of one first
// site in the order given), joins each to the one before it, and
// records for every site which chunk row supplies it (site_list::chunk_id,
// chunk_idx; -1 for a site no chunk supplies). A fault stops the join
// where it was met. differWord: see ligate.
fault joinChunks(std::vector<chunk*>& chunks, site_list& sites, const join_steps& steps, const char* differWord);

// The runs of sites [first, end) that no chunk supplies, in site order.
std::vector<std::pair<int, int>> unsuppliedSites(const site_list& sites);

#endif
