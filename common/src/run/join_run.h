#ifndef RUN_JOIN_RUN_H
#define RUN_JOIN_RUN_H

#include <vector>

#include "chunk/chunk.h"
#include "chunk/site_list.h"

// The join as both programs run it: joinChunks, with its steps, the sites
// left unsupplied and any fault told on standard output; a fault ends the
// run. differWord: the program's word in the message for overlaps of
// different sizes.
void runJoin(std::vector<chunk*>& chunks, site_list& sites, const char* differWord);

#endif
