#ifndef UTILS_STREAMS_H
#define UTILS_STREAMS_H

#include <fstream>
#include <memory>
#include <string>

#include <boost/iostreams/filtering_stream.hpp>

#include "utils/temporary_output.h"

namespace futils {
// Characters after the last "." of the name; empty when there is none.
std::string extensionFile(const std::string& filename);
}  // namespace futils

struct hts_input;
struct hts_output;

// Text input from a plain, gzip (".gz"), bzip2 (".bz2") or BCF (".bcf") file,
// chosen by the file name's extension. Read it like any std::istream
// (std::getline). ".gz" is read through htslib's BGZF reader, which takes
// plain gzip (one or several members) as well as BGZF; a BCF file reads as
// the VCF text that htslib formats from it (header lines, then one line per
// record).
//
// A file that cannot be opened (missing, unreadable, a directory) makes open()
// return false and the stream reads as empty. Damaged compressed data ends the
// reading like end of input, but damaged() then reports it, so that a caller
// never takes a cut-short file for a complete one.
class ifile : public boost::iostreams::filtering_istream {
public:
    std::string file;
    std::ifstream fd;

    ifile();
    ifile(std::string filename, bool binary = false);
    virtual ~ifile();
    ifile(const ifile&) = delete;
    ifile& operator=(const ifile&) = delete;

    bool open(std::string filename, bool binary = false);
    void close();
    std::string name() const;
    // True when the last read failed on broken compressed data rather than
    // at the end of the file. Asked while the file is open; false for a file
    // that could not be opened.
    bool damaged() const;

private:
    std::unique_ptr<hts_input> hts;
};

// Text output to a plain, gzip or bzip2 file, chosen by the extension. The
// compressed forms are complete only after close() (or destruction). ".gz"
// is written as BGZF (gzip made of independent blocks, which any gzip reader
// expands and tabix can index).
//
// A regular output file is written under a hidden temporary name in its
// directory (".NAME.PID.tmp") and renamed to NAME only once it is complete
// and closed without error, so NAME never holds a partial file, however the
// run ends. While open, the temporary file is on the list of unfinished
// outputs that msg::fail and the signal handlers remove. Devices, pipes and
// links are written directly and never removed.
class ofile : public boost::iostreams::filtering_ostream {
public:
    std::string file;
    std::ofstream fd;

    ofile();
    ofile(std::string filename, bool binary = false);
    virtual ~ofile();
    ofile(const ofile&) = delete;
    ofile& operator=(const ofile&) = delete;

    bool open(std::string filename, bool binary = false);
    void close();
    std::string name() const;
    // False once a write or the closing of the file has failed (full disk,
    // I/O error): the file on disk is then not the text that was written.
    bool written() const { return ok; }

    // The BGZF level (1 to 9) of ".gz" files opened after this call. The
    // default, 5, is the fastest level at which joined haplotype text stays
    // within 10% of the size gzip -6 gives it (4: 14% larger); genotype text
    // needs 6 for that (5: 16% larger).
    static const int kDefaultLevel = 5;
    void compressionLevel(int level);

private:
    bool ok = true;
    int level = kDefaultLevel;
    temporary_output out;
    std::unique_ptr<hts_output> hts;
};

#endif
