#ifndef RUN_JOIN_RUN_H
#define RUN_JOIN_RUN_H

#include <vector>

#include "join/chunk.h"
#include "join/chunk_reading.h"
#include "write/junction_report.h"
#include "join/site_list.h"

// The chunk of a chunk file's reading, once the file's reading line (as
// given) and its summary are printed; a fault ends the run after the
// reading line.
chunk* takeChunk(chunk_reading& reading, const std::string& readingLine);

// The join as both programs run it: joinChunks, with its steps, the sites
// left unsupplied and any fault told on standard output; a fault ends the
// run. differWord: the program's word in the message for overlaps of
// different sizes. With report, the summary of every junction is added to
// it, in join order.
void runJoin(std::vector<chunk*>& chunks, site_list& sites, const char* differWord,
             std::vector<junction_summary>* report = nullptr);

#endif
