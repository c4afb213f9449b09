#include "chunk/haplotype_file.h"

void writeSampleFile(const std::string& name, const std::vector<std::string>& samples) {
    ofile fd;
    msg::openOutput(fd, name);
    fd << "ID_1 ID_2 missing\n0 0 0\n";
    for (const std::string& s : samples) fd << s << " " << s << " 0\n";
    msg::closeOutput(fd);
}

void appendAlleles(std::string& out, const bitrows::word* row, const std::vector<char>& stored, int n) {
    std::size_t at = out.size();
    out.resize(at + 4 * (std::size_t)n);
    char* p = &out[at];
    for (int i = 0; i < n; i++) {
        unsigned pair = (row[i >> 5] >> ((2 * i) & 63)) & 3;
        char first = char('0' + (pair & 1)), second = char('0' + (pair >> 1));
        p[0] = ' ';
        p[1] = stored[i] ? first : second;
        p[2] = ' ';
        p[3] = stored[i] ? second : first;
        p += 4;
    }
}
