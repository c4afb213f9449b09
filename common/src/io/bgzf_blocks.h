#ifndef IO_BGZF_BLOCKS_H
#define IO_BGZF_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/fault.h"

// The empty block that ends every complete BGZF file.
extern const unsigned char kBgzfEndBlock[28];

// Reads up to n bytes at place at of the file open at fd; the bytes read
// (fewer only at the end of the file), or -1 on a fault.
long readAt(int fd, std::int64_t at, void* data, std::size_t n);

// The blocks of a BGZF file in order, from their headers and trailers only:
// where each starts, and the bytes of text it holds.
class bgzf_blocks {
public:
    // name: the file's, for the fault.
    bgzf_blocks(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    // The next block, ending at position(); found false at the end of the
    // file. "Damaged compressed file [NAME]" for anything that is not a
    // BGZF block, or a read that fails.
    fault next(bool& found, std::int64_t& address, std::uint32_t& text);
    // Where the next block would start: the end of the file once none is found.
    std::int64_t position() const { return at_; }
    // The bytes of text of every block from here to the end of the file.
    fault textToEnd(std::uint64_t& text);

private:
    int fd_;
    std::string name_;
    std::int64_t at_ = 0;
    // The file read ahead in large pieces: a block's header and trailer are
    // a few bytes each, and one read per block would cost more than the
    // copy of the data that the walk is for.
    std::unique_ptr<unsigned char[]> window_;  // not cleared: only what was read is looked at
    std::size_t windowRoom_ = 0;
    std::int64_t windowAt_ = 0;
    std::size_t windowBytes_ = 0;
    // n bytes at place at, from the window; fewer (got) at the end of the
    // file, null on a read fault.
    const unsigned char* bytes(std::int64_t at, std::size_t n, std::size_t& got);
    fault damaged() const;
};

#endif
