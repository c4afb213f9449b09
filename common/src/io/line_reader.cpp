/*
 * Counts the lines an ifile delivers; a false return ends the loop for a complete and a damaged
 * input alike, so callers ask end() afterwards, as readLines does.
 */
#include "io/line_reader.h"


fault line_reader::open(const std::string& name, const futils::worker_threads* threads) {
    number_ = 0;
    return in_.open(name, threads);
}

bool line_reader::next(std::string& line) {
    if (!in_.readLine(line)) return false;
    number_++;
    return true;
}

bool line_reader::nextHead(std::string& line, int fields, long* restFields) {
    if (!in_.readHead(line, fields, restFields)) return false;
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
    // A missing end-of-file block only adds to the message: without damaged() it gives no fault
    // here.
    if (in_.damaged())
        return fault("Damaged compressed file [" + in_.file + "]" +
                     (in_.cutShort() ? ": it ends without the end-of-file block: cut short?" : ""));
    return fault();
}
