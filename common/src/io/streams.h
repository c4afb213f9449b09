#ifndef IO_STREAMS_H
#define IO_STREAMS_H

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/iostreams/filtering_stream.hpp>

#include "support/fault.h"
#include "support/file_helpers.h"
#include "io/temporary_output.h"
#include "io/thread_pool.h"
#include "io/vcf_values.h"

namespace futils {

// The name rules of outputs (inputs are read by what they hold). A text
// output is written as BGZF when its name ends in ".gz" or ".bgz", as
// bzip2 in ".bz2", as plain text otherwise, case counting.
bool bgzfOutputName(const std::string& filename);
// A VCF output, its name's extension compared without regard to case: 'b'
// BCF for ".bcf", 'z' BGZF VCF for ".gz" or ".bgz", 'v' VCF text otherwise.
char vcfOutputKind(const std::string& filename);
// The CSI index that a BCF or BGZF VCF output comes with (NAME.csi); empty
// for VCF text, which has none.
std::string vcfIndexName(const std::string& filename);
}  // namespace futils

// The fault of an output that cannot be made or fully written: "Cannot
// write file [NAME]".
fault outputFault(const std::string& name);

struct hts_input;
struct hts_output;
struct hts_vcf_output;
struct bcf_hdr_t;
struct bcf1_t;

// Text input from a plain, gzip, bzip2 or BCF file, told apart by the
// file's first bytes, whatever its name. Read it like any std::istream
// (std::getline). gzip is read through htslib's BGZF reader, which takes
// plain gzip (one or several members) as well as BGZF; a BCF file reads as
// the VCF text that htslib formats from it (header lines, then one line per
// record). An empty file is plain text, and a named pipe reads as the file
// it passes on.
//
// A file that cannot be opened (missing, unreadable, a directory) makes open()
// return "Cannot open file [NAME]" and the stream reads as empty. Damaged compressed data ends the
// reading like end of input, but damaged() then reports it, so that a caller
// never takes a cut-short file for a complete one.
class ifile : public boost::iostreams::filtering_istream {
public:
    std::string file;

    ifile();
    explicit ifile(std::string filename, const futils::worker_threads* threads = nullptr);
    virtual ~ifile();
    ifile(const ifile&) = delete;
    ifile& operator=(const ifile&) = delete;

    // With threads, a BGZF or BCF file is decompressed by their worker
    // threads; without, by the thread that reads it.
    fault open(std::string filename, const futils::worker_threads* threads = nullptr);
    void close();
    std::string name() const;
    // std::getline(*this, line), with one copy fewer for plain, gzip and BCF
    // input: the line is taken straight from the decompressed text. The
    // two can be mixed on one file.
    bool readLine(std::string& line);
    // The same, but of a line that does not start with '#' only the text up
    // to the end of its fields-th tab-separated field (runs of tabs count as
    // one); the rest is passed over uncopied. With restFields, the fields
    // of that rest are counted into it (0 when the line has no more than
    // fields fields).
    bool readHead(std::string& line, int fields, long* restFields = nullptr);
    // Where the next line starts, as a BGZF virtual offset, for a BGZF file
    // read line by line; -1 for any other input, whose lines are found
    // again by number only.
    std::int64_t place();
    // Goes to a place that place() gave; false when the input cannot.
    bool seek(std::int64_t offset);
    // True when the last read failed on broken compressed data rather than
    // at the end of the file. Asked while the file is open; false for a file
    // that could not be opened.
    bool damaged() const;
    // True for a BGZF or BCF file that lacks the end-of-file block that
    // ends such files: it was cut short, and reads as damaged at its end.
    bool cutShort() const;

private:
    std::unique_ptr<hts_input> hts;
    bool direct = false;  // lines taken from hts's text in place (all but bzip2)

    // True, with the stream made bad, when the input's text ended at
    // damaged data.
    bool endedDamaged();  // lines taken from hts's text in place (all but bzip2)
};

// Text output to a plain, gzip or bzip2 file, chosen by the name (see
// futils::bgzfOutputName). The compressed forms are complete only after
// close() (or destruction). ".gz" and ".bgz" are written as BGZF (gzip made
// of independent blocks, which any gzip reader expands and tabix can index).
//
// A regular output file is written as a new hidden file in its directory
// (see temporary_output) and only marked ready once it is complete and
// closed without error; temporary_output::commitAll() gives it the name
// NAME together with the run's other outputs, so NAME never holds a partial
// file, however the run ends. Until then the temporary file is on the list
// of unfinished outputs that msg::fail and the signal handlers remove.
// Devices, pipes and links are written directly and never removed.
class ofile : public boost::iostreams::filtering_ostream {
public:
    std::string file;

    ofile();
    explicit ofile(std::string filename, const futils::worker_threads* threads = nullptr);
    virtual ~ofile();
    ofile(const ofile&) = delete;
    ofile& operator=(const ofile&) = delete;

    // With threads, a BGZF output is compressed by their worker threads;
    // without, by the thread that writes it.
    // "Cannot write file [NAME]" when it cannot be made.
    fault open(std::string filename, const futils::worker_threads* threads = nullptr);
    // Completes the file and marks it ready; "Cannot write file [NAME]"
    // once a write or the closing has failed (full disk, I/O error, a
    // refused record): the file on disk is then not the text that was
    // written, and it never takes its name.
    fault close();
    // Closes an output that is not to be kept: its temporary file (and
    // index) is removed, and nothing takes the output's name.
    void discard();
    std::string name() const;

    // The BGZF level (1 to 9) of BGZF files opened after this call. The
    // default, 5, is the fastest level at which joined haplotype text stays
    // within 10% of the size gzip -6 gives it (4: 14% larger); genotype text
    // needs 6 for that (5: 16% larger).
    static const int kDefaultLevel = 5;
    void compressionLevel(int level);

    // Opens the file as a VCF output instead of a text stream, of the form
    // that futils::vcfOutputKind gives. BCF and BGZF VCF get a CSI index,
    // NAME.csi, written with the data and given its name after the data
    // file's. The header holds "##fileformat=VCFv4.2", the meta lines
    // in order and the samples.
    fault openVcf(std::string filename, const std::vector<std::string>& meta, const std::vector<std::string>& samples,
                 const futils::worker_threads* threads = nullptr);
    // The same with a header made by the caller (nullptr: a fault), which
    // the output takes: the records given to writeVcf(bcf1_t*) must be made
    // against it (vcfHeader()), as it is used unchanged.
    fault openVcf(std::string filename, bcf_hdr_t* header, const futils::worker_threads* threads = nullptr);
    // The header of a VCF output; nullptr for any other.
    const bcf_hdr_t* vcfHeader() const;
    // A record of a VCF output opened with a header, written as it stands;
    // the fault as for the other writeVcf.
    fault writeVcf(bcf1_t* record);
    // True for a VCF output that gets an index (its records must then come
    // sorted by position within each chromosome, one chromosome after the
    // other).
    bool indexed() const;
    // One record of a VCF output: phased GT from two bits per sample (bit 2i
    // the first allele of sample i, 2i+1 the second, 1 the ALT allele), and
    // the INFO and FORMAT values of values. "Cannot write file [NAME]" for
    // a record that htslib refuses, or any record after one; close() then
    // fails as well.
    fault writeVcf(const std::string& chrom, int pos, const std::string& id, const std::string& ref,
                  const std::string& alt, const std::uint64_t* alleles, const vcf_values& values);

    // Opens the file for bytes already in their final form, written as they
    // are without a stream chain or compressor (a file joined from parts, a
    // BGEN file). An index takes its name after every data file.
    fault openBytes(std::string filename, bool index = false);
    // Bytes as they are, or n bytes of the file open at from starting at
    // place at (copied in the kernel where it can be); "Cannot write file
    // [NAME]" when the output refuses them, and every later write and
    // close() then fail too.
    fault writeBytes(const char* data, std::size_t n);
    fault writeBytes(const std::string& bytes) { return writeBytes(bytes.data(), bytes.size()); }
    fault copyBytes(int from, std::int64_t at, std::int64_t n);
    // The bytes written so far.
    std::uint64_t bytesWritten() const { return bytesOut; }
    // The file's last write time, in seconds since 1970.
    fault lastWriteTime(std::int64_t& seconds) const;
    // A name that opens the very file being written, for whatever must open
    // it by name (see temporary_output::descriptorPath).
    std::string reopenPath() const;

private:
    bool ok = true;
    int level = kDefaultLevel;
    temporary_output out;
    temporary_output indexOut;
    int fd = -1;                // a plain or bzip2 text output's file
    bool sinkFailed = false;    // a write to fd failed
    int indexFd = -1;           // the index's file, kept to mark it written
    std::string indexPath;      // the index's file as htslib is to open it
    bool indexPending = false;  // an index that takes its name after the data file's
    std::unique_ptr<hts_output> hts;
    std::unique_ptr<hts_vcf_output> vcf;
    bool bytesIndex = false;     // opened by openBytes as an index
    std::uint64_t bytesOut = 0;  // written by writeBytes and copyBytes
};

#endif
