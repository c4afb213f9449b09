#ifndef CHUNK_ORDERING_H
#define CHUNK_ORDERING_H

#include <vector>

#include "chunk/chunk.h"
#include "chunk/site_list.h"

// Sorts the chunks by their first site, joins each to the one before it, and
// records for every site (chunk_id, chunk_idx) which chunk row supplies it.
// Sites that no chunk supplies are reported; they keep chunk_id -1.
void assembleChunks(std::vector<chunk*>& C, site_list& sites);

#endif
