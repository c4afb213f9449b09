#ifndef IO_LINE_READER_H
#define IO_LINE_READER_H

#include <string>
#include <vector>

#include "io/streams.h"
#include "support/fault.h"

// Where a line of a text input starts: its BGZF virtual offset where the
// input is BGZF (-1 elsewhere), and its number counted from the file's
// first line (0 where that is not known, after a seek by offset).
struct line_place {
    std::int64_t offset = -1;
    long line = 0;
    bool known() const { return offset >= 0 || line > 0; }
};

// The lines of a text input (plain, compressed or BCF, see ifile), read the
// one way every reader of the programs reads: a line is delivered without
// its newline, a last line without one too; reading ends at the end of the
// file, at damaged compressed data or at a line that holds a NUL byte
// (binary data, never text: copied, it would cut a name or an ID short in
// one output and not in another), which end() then reports, so that a
// cut-short or broken file is never taken for a complete one.
class line_reader {
public:
    line_reader() = default;
    line_reader(const line_reader&) = delete;
    line_reader& operator=(const line_reader&) = delete;

    // Opens the file; a fault ("Cannot open file [NAME]") when it cannot be
    // opened. threads: see ifile::open.
    fault open(const std::string& name, const futils::worker_threads* threads = nullptr);
    // The next line; false at the end.
    bool next(std::string& line);
    // The same, but of a line that does not start with '#', only the text up
    // to the end of its fields-th tab-separated field (runs of tabs counting
    // as one): the rest, the sample columns of a VCF line, is passed over
    // without being copied; with restFields, only counted (see
    // ifile::readHead).
    bool nextHead(std::string& line, int fields, long* restFields = nullptr);
    // Where the next line starts.
    line_place place();
    // Goes to a place given by place() on this file: by offset where it has
    // one, else by reading on to the line of that number (only forward). A
    // fault when neither can be done or the file ends first. After a seek
    // by offset without a line number, number() counts from 0 again.
    fault seek(const line_place& p);
    // Lines delivered so far: the number of the last one.
    long number() const { return number_; }
    // After the last line: the fault when the reading stopped on damaged
    // data ("Damaged compressed file [NAME]") or on a NUL byte ("Malformed
    // line L in [NAME]: ...").
    fault end() const;
    void close() { in_.close(); }
    const std::string& name() const { return in_.file; }

private:
    // Counts a line read; false, stopping the reading, for one with a NUL.
    bool counted(const std::string& line);

    ifile in_;
    long number_ = 0;
    bool numbered_ = true;  // number_ counts from the file's first line
    long nulLine_ = 0;      // the line with a NUL byte that stopped the reading
};

// Every line of a text file (a list of sample names); a fault when it cannot
// be opened or is damaged.
fault readLines(const std::string& name, std::vector<std::string>& lines);

#endif
