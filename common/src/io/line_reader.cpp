/*
 * Reads text line by line while counting, so that a place can be noted and returned to later. Both
 * reading calls go through the same check, which stops at a line holding a NUL byte. They return
 * false at the end of the text and at a fault alike, so end() must be asked afterwards which it
 * was.
 */
#include "io/line_reader.h"

#include <cstring>

namespace {

// Beyond any line a file can have: a line number from a plan or receipt
// above it is refused rather than counted on from, where it would overflow.
const long kMaxLine = 1L << 53;

}  // namespace

fault line_reader::open(const std::string& name, const futils::worker_threads* threads) {
    number_ = 0;
    numbered_ = true;
    nulLine_ = 0;
    return in_.open(name, threads);
}

bool line_reader::counted(const std::string& line) {
    if (std::memchr(line.data(), '\0', line.size())) {
        // Stays set until the next open(), so further reads return false too.
        nulLine_ = number_ + 1;
        return false;
    }
    number_++;
    return true;
}

bool line_reader::next(std::string& line) {
    if (nulLine_ || !in_.readLine(line)) return false;
    return counted(line);
}

bool line_reader::nextHead(std::string& line, int fields, long* restFields) {
    if (nulLine_ || !in_.readHead(line, fields, restFields)) return false;
    return counted(line);
}

line_place line_reader::place() {
    line_place p;
    p.offset = in_.place();
    // Names the line to be read next: after 4 lines it is 5, and seek() to 5 sets the count back
    // to 4. Zero means the number is unknown.
    p.line = numbered_ ? number_ + 1 : 0;
    return p;
}

fault line_reader::seek(const line_place& p) {
    if (p.line < kMaxLine && p.offset >= 0 && in_.seek(p.offset)) {
        numbered_ = p.line > 0;
        number_ = numbered_ ? p.line - 1 : 0;
        return fault();
    }
    if (p.line > 0 && p.line < kMaxLine && numbered_ && p.line > number_) {
        std::string skipped;
        while (number_ + 1 < p.line)
            if (!in_.readLine(skipped)) {
                // Damaged data also ends the reading, so it is reported ahead of a file that is
                // too short.
                if (fault e = end()) return e;
                return fault("File [" + in_.file + "] ends before line " + std::to_string(p.line) +
                             ": was it changed since the plan was made?");
            } else {
                number_++;
            }
        return fault();
    }
    return fault("Cannot go to " + (p.offset >= 0 ? "offset " + std::to_string(p.offset) : "line " + std::to_string(p.line)) +
                 " in [" + in_.file + "]: was it changed since the plan was made?");
}

fault readLines(const std::string& name, std::vector<std::string>& lines) {
    line_reader in;
    if (fault f = in.open(name)) return f;
    std::string line;
    while (in.next(line)) lines.push_back(line);
    return in.end();
}

fault line_reader::end() const {
    if (nulLine_)
        return fault("Malformed line " + std::to_string(nulLine_) + " in [" + in_.file +
                     "]: it holds a NUL byte, which no text file does: is it a binary file, or damaged?");
    if (in_.damaged())
        return fault("Damaged compressed file [" + in_.file + "]" +
                     (in_.cutShort() ? ": it ends without the end-of-file block: cut short?" : ""));
    return fault();
}
