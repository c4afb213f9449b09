#ifndef JOIN_CHUNK_READING_H
#define JOIN_CHUNK_READING_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "join/chunk.h"

// One chunk file as a reader leaves it: the chunk, and what the run prints
// once the file's "Reading ... [" line is out; or the fault that ends the
// run there. Readers make these in worker threads, where nothing may be
// printed and no fault may end the run; the calling thread prints them in
// command-line order.
struct chunk_reading {
    std::unique_ptr<chunk> c;
    std::string summary;  // printed after the reading line when all is well
    std::string fault;    // empty when all is well
    bool asIs = false;    // the fault is printed as it stands (msg::failAsIs)

    // Records a fault; a reader returns what it gives.
    chunk_reading&& fail(std::string text, bool continuesLine = false) {
        fault = std::move(text);
        asIs = continuesLine;
        c.reset();
        return std::move(*this);
    }

    // In the calling thread: prints the reading line, then the summary and
    // gives the chunk, or ends the run with the fault.
    chunk* take(const std::string& readingLine);
};

// Reads files[0], files[1], ... with read(k, cancel), up to
// futils::threads() files at once in worker threads (in the calling thread
// when there is one), and hands each reading to take(k, reading) in order
// in the calling thread. Before take() is given a fault, every worker is
// stopped: read() should return soon once cancel is set, with anything.
// At most threads() readings are under way or waiting to be taken.
void readChunkFiles(std::size_t files, const std::function<chunk_reading(std::size_t, const std::atomic<bool>&)>& read,
                    const std::function<void(std::size_t, chunk_reading&)>& take);

#endif
