#ifndef IO_BGZF_BLOCKS_H
#define IO_BGZF_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The empty block that ends every complete BGZF file.
extern const unsigned char kBgzfEndBlock[28];

// Reads up to n bytes at place at of the file open at fd; the bytes read
// (fewer only at the end of the file), or -1 on a fault.
long readAt(int fd, std::int64_t at, void* data, std::size_t n);

// The blocks of a BGZF file in order, from their headers and trailers only:
// where each starts, and the bytes of text it holds.
class bgzf_blocks {
public:
    explicit bgzf_blocks(int fd) : fd_(fd) {}

    // The next block; false at the end of the file, or on anything that is
    // not a BGZF block (then failed()). The block ends at position().
    bool next(std::int64_t& address, std::uint32_t& text);
    bool failed() const { return failed_; }
    // Where the next block would start: the end of the file once next() is false.
    std::int64_t position() const { return at_; }

private:
    int fd_;
    std::int64_t at_ = 0;
    bool failed_ = false;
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
    bool fail() {
        failed_ = true;
        return false;
    }
};

#endif
