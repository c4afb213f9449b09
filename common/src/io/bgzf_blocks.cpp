#include "io/bgzf_blocks.h"

#include <unistd.h>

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

bool bgzf_blocks::next(std::int64_t& address, std::uint32_t& text) {
    unsigned char head[12];
    const long got = readAt(fd_, at_, head, sizeof head);
    if (got == 0) return false;
    // gzip with an extra field, which holds the block's size.
    if (got != (long)sizeof head || head[0] != 0x1f || head[1] != 0x8b || head[2] != 8 || !(head[3] & 4))
        return fail();
    const std::size_t xlen = head[10] | (std::size_t)head[11] << 8;
    if (readAt(fd_, at_ + 12, extra_.data(), xlen) != (long)xlen) return fail();
    const unsigned char* extra = extra_.data();
    long size = -1;
    for (std::size_t k = 0; k + 4 <= xlen;) {
        const std::size_t len = extra[k + 2] | (std::size_t)extra[k + 3] << 8;
        if (extra[k] == 'B' && extra[k + 1] == 'C' && len == 2 && k + 6 <= xlen)
            size = (long)(extra[k + 4] | (unsigned)extra[k + 5] << 8) + 1;
        k += 4 + len;
    }
    unsigned char isize[4];
    if (size < (long)(12 + xlen + 8) || readAt(fd_, at_ + size - 4, isize, 4) != 4) return fail();
    address = at_;
    text = isize[0] | (std::uint32_t)isize[1] << 8 | (std::uint32_t)isize[2] << 16 | (std::uint32_t)isize[3] << 24;
    at_ += size;
    return true;
}
