#ifndef IO_LINE_READER_H
#define IO_LINE_READER_H

#include <string>
#include <vector>

#include "io/streams.h"
#include "support/fault.h"

// The lines of a text input (plain, compressed or BCF, see ifile), read the
// one way every reader of the programs reads: a line is delivered without
// its newline, a last line without one too; reading ends at the end of the
// file or at damaged compressed data, which end() then reports, so that a
// cut-short file is never taken for a complete one.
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
    // Lines delivered so far: the number of the last one.
    long number() const { return number_; }
    // After the last line: the fault when the reading stopped on damaged
    // data ("Damaged compressed file [NAME]").
    fault end() const;
    void close() { in_.close(); }
    const std::string& name() const { return in_.file; }

private:
    ifile in_;
    long number_ = 0;
};

// Every line of a text file (a list of sample names); a fault when it cannot
// be opened or is damaged.
fault readLines(const std::string& name, std::vector<std::string>& lines);

#endif
