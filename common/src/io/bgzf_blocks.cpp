/*
 * Walks a BGZF file from block to block without decompressing anything: each header gives the
 * block's length, which leads to its trailer and to the next header. The walk reads through one
 * window refilled by positioned reads, so the descriptor's own offset never moves. next() advances
 * at_ only once a block has passed its checks, and textToEnd() repeats it until no block is found.
 */
#include "io/bgzf_blocks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

const unsigned char kBgzfEndBlock[28] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C',
                                         2,    0,    0x1b, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};

long readAt(int fd, std::int64_t at, void* data, std::size_t n) {
    char* p = (char*)data;
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, p + done, n - done, (off_t)(at + (std::int64_t)done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        done += (std::size_t)r;
    }
    return (long)done;
}

const unsigned char* bgzf_blocks::bytes(std::int64_t at, std::size_t n, std::size_t& got) {
    // A refill overwrites the window, so a pointer returned earlier is no longer valid after the
    // next call.
    if (at < windowAt_ || at + (std::int64_t)n > windowAt_ + (std::int64_t)windowBytes_) {
        const std::size_t kWindow = 1 << 22;
        if (windowRoom_ < std::max(kWindow, n)) {
            windowRoom_ = std::max(kWindow, n);
            window_.reset(new unsigned char[windowRoom_]);
        }
        const long r = readAt(fd_, at, window_.get(), windowRoom_);
        if (r < 0) return nullptr;
        windowAt_ = at;
        windowBytes_ = (std::size_t)r;
    }
    const std::size_t offset = (std::size_t)(at - windowAt_);
    got = std::min(n, windowBytes_ - offset);
    return window_.get() + offset;
}

fault bgzf_blocks::damaged() const { return fault("Damaged compressed file [" + name_ + "]"); }

fault bgzf_blocks::next(bool& found, std::int64_t& address, std::uint32_t& text) {
    found = false;
    std::size_t got = 0;
    const unsigned char* head = bytes(at_, 12, got);
    if (!head) return damaged();
    if (got == 0) return fault();
    // gzip with an extra field, which holds the block's size.
    if (got != 12 || head[0] != 0x1f || head[1] != 0x8b || head[2] != 8 || !(head[3] & 4)) return damaged();
    const std::size_t xlen = head[10] | (std::size_t)head[11] << 8;
    // xlen is taken out first because this call may replace the bytes behind head.
    const unsigned char* extra = bytes(at_ + 12, xlen, got);
    if (!extra || got != xlen) return damaged();
    long size = -1;
    for (std::size_t k = 0; k + 4 <= xlen;) {
        const std::size_t len = extra[k + 2] | (std::size_t)extra[k + 3] << 8;
        // The BC subfield stores the block's length less one, low byte first: 0x1b, 0 in
        // kBgzfEndBlock gives 27 + 1 = 28.
        if (extra[k] == 'B' && extra[k + 1] == 'C' && len == 2 && k + 6 <= xlen)
            size = (long)(extra[k + 4] | (unsigned)extra[k + 5] << 8) + 1;
        k += 4 + len;
    }
    // Header, extra field and 8-byte trailer must fit. This also rejects a size still at -1, so
    // at_ always moves forward.
    if (size < (long)(12 + xlen + 8)) return damaged();
    // A gzip member ends with its uncompressed length in four bytes, low byte first.
    const unsigned char* isize = bytes(at_ + size - 4, 4, got);
    if (!isize || got != 4) return damaged();
    address = at_;
    text = isize[0] | (std::uint32_t)isize[1] << 8 | (std::uint32_t)isize[2] << 16 | (std::uint32_t)isize[3] << 24;
    at_ += size;
    found = true;
    return fault();
}

fault bgzf_blocks::textToEnd(std::uint64_t& text) {
    text = 0;
    bool found = true;
    std::int64_t address;
    std::uint32_t bytes;
    while (found) {
        if (fault f = next(found, address, bytes)) return f;
        if (found) text += bytes;
    }
    return fault();
}
