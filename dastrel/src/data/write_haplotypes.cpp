#include <charconv>
#include <iostream>

#include "data/data.h"
#include "utils/messages.h"
#include "utils/streams.h"

namespace {

void appendInt(std::string& out, int v) {
    char buf[16];
    char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, end);
}

// Lines are gathered into blocks of about this size before each write.
const std::size_t kBlock = 1 << 20;

}  // namespace

void data::writeHaplotypes(const char* hap_file, const char* sample_file) {
    std::cout << "Writing samples in [" << sample_file << "]" << std::endl;
    {
        ofile fd;
        msg::openOutput(fd, sample_file);
        fd << "ID_1 ID_2 missing\n0 0 0\n";
        for (const std::string& s : I) fd << s << " " << s << " 0\n";
        msg::closeOutput(fd);
    }

    std::cout << "Writing haplotypes in [" << hap_file << "]" << std::endl;
    ofile fd;
    msg::openOutput(fd, hap_file);
    const int n = (int)I.size();
    // Per chunk and sample: 1 when the sample is written in the order its
    // chunk rows store it (switch bit set, or scaffolded), 0 when exchanged.
    std::vector<std::vector<char>> stored(C.size(), std::vector<char>(n));
    for (std::size_t c = 0; c < C.size(); c++)
        for (int i = 0; i < n; i++) stored[c][i] = C[c]->switches[i] || scaffold.count(I[i]) > 0;

    std::string buf;
    buf.reserve(kBlock + 64 + 4 * (std::size_t)n);
    for (const site* s : vec_site) {
        // Sites that no chunk supplies were reported by the mapping step and
        // have no haplotypes to write.
        if (s->chunk_id < 0) continue;
        appendInt(buf, s->chr);
        buf += ' ';
        buf += s->id;
        buf += ' ';
        appendInt(buf, s->pos);
        buf += ' ';
        buf += s->a0;
        buf += ' ';
        buf += s->a1;
        const bitrows::word* row = C[s->chunk_id]->H.row(s->chunk_idx);
        const std::vector<char>& keep = stored[s->chunk_id];
        std::size_t at = buf.size();
        buf.resize(at + 4 * (std::size_t)n);
        char* out = &buf[at];
        for (int i = 0; i < n; i++) {
            unsigned pair = (row[i >> 5] >> ((2 * i) & 63)) & 3;
            char first = '0' + (pair & 1), second = '0' + (pair >> 1);
            out[0] = ' ';
            out[1] = keep[i] ? first : second;
            out[2] = ' ';
            out[3] = keep[i] ? second : first;
            out += 4;
        }
        buf += '\n';
        if (buf.size() >= kBlock) {
            fd.write(buf.data(), buf.size());
            buf.clear();
        }
    }
    fd.write(buf.data(), buf.size());
    msg::closeOutput(fd);
}
