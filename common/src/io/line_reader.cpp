#include "io/line_reader.h"

#include <limits>

fault line_reader::open(const std::string& name, bool pooled) {
    number_ = 0;
    if (!pooled) in_.withoutThreads();
    if (!in_.open(name)) return fault("Cannot open file [" + name + "]");
    return fault();
}

bool line_reader::next(std::string& line) {
    if (!in_.readLine(line)) return false;
    number_++;
    return true;
}

bool line_reader::nextHead(std::string& line, int fields) {
    std::streambuf* sb = in_.rdbuf();
    if (!in_.good() || !sb) return next(line);
    // The stream's own calls turn a fault of the data into its bad state;
    // these direct ones must do the same.
    try {
        const int first = sb->sgetc();
        if (first == EOF || first == '#') return next(line);
        line.clear();
        int seen = 0;
        bool inField = false;
        while (true) {
            const int c = sb->sbumpc();
            if (c == EOF) {
                in_.setstate(std::ios::eofbit);
                number_++;
                return true;
            }
            if (c == '\n') {
                number_++;
                return true;
            }
            if (c == '\t') {
                if (inField && ++seen == fields) break;
                inField = false;
            } else {
                inField = true;
            }
            line += (char)c;
        }
    } catch (...) {
        in_.setstate(std::ios::badbit);
        return false;
    }
    in_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (in_.bad()) return false;
    number_++;
    return true;
}

fault readLines(const std::string& name, std::vector<std::string>& lines) {
    line_reader in;
    if (fault f = in.open(name)) return f;
    std::string line;
    while (in.next(line)) lines.push_back(line);
    return in.end();
}

fault line_reader::end() const {
    if (in_.damaged()) return fault("Damaged compressed file [" + in_.file + "]");
    return fault();
}
