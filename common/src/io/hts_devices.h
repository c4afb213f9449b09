#ifndef IO_HTS_DEVICES_H
#define IO_HTS_DEVICES_H

// The devices at the end of the stream chains of ifile and ofile: input
// through htslib, whatever the file's name (plain text, gzip as BGZF or
// plain gzip, BCF as VCF text, bzip2 data for the stream's own filter),
// output through htslib (BGZF), and the plain output file that stops the
// chain when a write fails.

#include <cstddef>
#include <cstdint>
#include <ios>
#include <memory>
#include <string>
#include <vector>

#include <boost/iostreams/categories.hpp>
#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/vcf.h>

#include "io/vcf_index.h"
#include "io/vcf_values.h"

// htslib reports problems on standard error; the programs report their own
// faults on standard output and keep standard error for their own lines.
void quietHtslib();

// Input through htslib, of the kind its first bytes show: plain text read
// in blocks, gzip through the BGZF reader (which also takes plain gzip, one
// member or several), BCF formatted back into VCF text, or bzip2 data that
// the stream's filter decompresses (see bzip2). A fault in the data ends the
// text as the end of the file would, with damaged set (see ifile::damaged).
struct hts_input {
    hFILE* raw = nullptr;  // plain text or bzip2 data
    BGZF* gz = nullptr;
    htsFile* bcf = nullptr;
    bcf_hdr_t* hdr = nullptr;
    bcf1_t* rec = nullptr;
    kstring_t text = KS_INITIALIZE;  // plain text read, or formatted BCF text, not yet delivered
    std::size_t at = 0;
    bool bzip2 = false;    // raw holds bzip2 data: only read through bzip2_source
    bool broken = false;   // a fault found on opening, reported at the first read
    bool noEnd = false;    // a BGZF or BCF file without its end-of-file block: cut short
    bool started = false;  // the BCF header has been delivered
    bool failed = false;   // the gzip data is damaged after what text holds
    bool threaded = false; // a gzip file read with the worker threads
    bool damaged = false;  // the text ended at a fault in the data, not at the end of the file
    std::string name;
    std::int64_t delivered = 0;  // bytes of text handed out so far

    ~hts_input();
    std::streamsize read(char* s, std::streamsize n);
    // The next text in place, [b, e) and not empty; false at the end, or at
    // damaged data (then damaged), as read() gives -1 for both. consume()
    // passes over the first k characters of it.
    bool window(const char*& b, const char*& e) {
        // Most calls, one per line, find text left where the last one was.
        if (gz && !failed && gz->block_offset < gz->block_length) {
            b = (const char*)gz->uncompressed_block + gz->block_offset;
            e = (const char*)gz->uncompressed_block + gz->block_length;
            return true;
        }
        if (!gz && at < text.l) {
            b = text.s + at;
            e = text.s + text.l;
            return true;
        }
        return nextWindow(b, e);
    }
    // Where the next text starts, as a BGZF virtual offset, for a BGZF file
    // read in place; -1 for any other input (plain text, plain gzip, BCF,
    // bzip2). Reads the next block when the last one is used up, so that
    // a line that begins a block is given that block's place.
    std::int64_t place();
    // Goes to a virtual offset that place() gave; false when this input
    // cannot (not BGZF) or the seek fails.
    bool seek(std::int64_t offset);
    void consume(std::size_t k) {
        if (!gz || failed) {
            at += k;
            return;
        }
        gz->block_offset += (int)k;
        gz->uncompressed_address += (std::int64_t)k;
        delivered += (std::int64_t)k;
        // A used-up block is emptied, as bgzf_read does: the gzip reader
        // decodes the next one after block_offset.
        if (gz->block_offset == gz->block_length) gz->block_offset = gz->block_length = 0;
    }

    // Marks the data damaged; false, as the reading then ends.
    bool damage() {
        damaged = true;
        return false;
    }

private:
    bool nextWindow(const char*& b, const char*& e);
    bool rawWindow();
    bool gzWindow();
    bool resumeWithoutThreads();
    bool fillBcf();
};

// Opens an input and tells its kind from its first bytes, by the magic
// numbers htslib goes by, whatever its name: gzip, bzip2, BCF (also inside
// gzip); anything else is plain text (an empty file too). The bytes looked at are not lost, so pipes work as files do.
// nullptr when the file cannot be opened. With a pool, a BGZF file (or BCF)
// is decompressed by its worker threads.
std::unique_ptr<hts_input> openInput(const std::string& name, hts_tpool* pool);

// Output through htslib's BGZF writer.
struct hts_output {
    BGZF* gz = nullptr;
    ~hts_output();
    // Finishes the file; false when it or any write failed.
    bool close();
};

// Opens a BGZF output at level (1 to 9) on the descriptor fd, which it then
// owns (closed on failure too), compressed by the pool's worker threads
// when there is one; nullptr when that fails.
std::unique_ptr<hts_output> openBgzf(int fd, int level, hts_tpool* pool);

// Output of VCF records through htslib: BCF ('b'), BGZF VCF ('z') or plain
// VCF text ('v'). The two compressed kinds carry a CSI index, saved by
// close(): made from the finished file (see vcf_index) when it is a regular
// file; otherwise, as it cannot be read back, by htslib while the records
// are written, with the file compressed in the calling thread, the one way
// in which every htslib version gets those offsets right.
struct hts_vcf_output {
    htsFile* fp = nullptr;
    bcf_hdr_t* hdr = nullptr;
    bcf1_t* rec = nullptr;
    char kind = 'v';
    bool indexed = false;
    int readFd = -1;  // the file read back for the index made after it
    const char* indexPath = nullptr;
    std::unique_ptr<vcf_index> index;  // null for an index made while writing
    kstring_t line = KS_INITIALIZE;    // a record's VCF text
    std::vector<std::int32_t> gt;

    ~hts_vcf_output();
    // A phased record: alleles holds two bits per sample (bit 2i the first
    // allele of sample i, 2i+1 the second, 1 the ALT allele); values its
    // INFO and other FORMAT values. False when htslib refuses it.
    bool write(const std::string& chrom, int pos, const std::string& id, const std::string& ref,
               const std::string& alt, const std::uint64_t* alleles, const vcf_values& values);
    // A record made against hdr, written as it stands (the header's own
    // dictionary: see openVcfDevice with a header). False when htslib
    // refuses it.
    bool write(bcf1_t* record);
    // Saves the index and finishes the file; false when that or any write
    // failed.
    bool close();

private:
    // Writes rec and adds it to the index made after the file.
    bool put(bcf1_t* record);
};

// The header of meta (the "##" lines after "##fileformat") and samples;
// nullptr when htslib refuses a line or a sample.
bcf_hdr_t* makeVcfHeader(const std::vector<std::string>& meta, const std::vector<std::string>& samples);

// Opens a VCF output of the given kind (at a BGZF level from 1 to 9 for the
// compressed ones) on the descriptor fd, which it then owns (closed on
// failure too), of the file name, with a header made of meta and the
// samples (see makeVcfHeader), and for 'b' and 'z' an
// index written to indexPath, which must outlive the output, compressed by
// the pool's worker threads when there is one; nullptr when any of that
// fails. The compressed ones end a block with the header, so that their
// records start on a block of their own.
// The same with a header made by the caller, which the output takes (and
// frees, also when opening fails): records written with write(bcf1_t*)
// must use its dictionary, so it is kept as it is, never copied.
std::unique_ptr<hts_vcf_output> openVcfDevice(int fd, const std::string& name, const char* indexPath, char kind,
                                              int level, bcf_hdr_t* header, hts_tpool* pool);

// The device of an htslib input. The chain copies its devices, so this one
// only points at the state that the ifile owns. At damaged data it throws,
// within the chain: a source has no other way to fail the stream's read, and
// an end of input would hand a line cut short to std::getline as whole.
class hts_source {
public:
    typedef char char_type;
    typedef boost::iostreams::source_tag category;
    explicit hts_source(hts_input& in) : in_(&in) {}
    std::streamsize read(char* s, std::streamsize n) {
        const std::streamsize got = in_->read(s, n);
        if (got < 0 && in_->damaged) throw std::ios_base::failure("damaged compressed data");
        return got;
    }

private:
    hts_input* in_;
};

// The compressed bytes of a bzip2 input, for the stream's decompressor. A
// read that fails ends them, with the input marked damaged; the
// decompressor fails the stream on the stream it then finds cut short.
class bzip2_source {
public:
    typedef char char_type;
    typedef boost::iostreams::source_tag category;
    explicit bzip2_source(hts_input& in) : in_(&in) {}
    std::streamsize read(char* s, std::streamsize n) {
        const ssize_t got = hread(in_->raw, s, (std::size_t)n);
        if (got < 0) {
            in_->damage();
            return -1;
        }
        return got == 0 ? -1 : (std::streamsize)got;
    }

private:
    hts_input* in_;
};

// The sinks throw when a write fails: it is the one way to stop the chain,
// which retries a short write forever, and the exception stays inside it
// (the stream turns it into its bad state, ofile::close into a fault).
class hts_sink {
public:
    typedef char char_type;
    typedef boost::iostreams::sink_tag category;
    explicit hts_sink(hts_output& out) : out_(&out) {}
    std::streamsize write(const char* s, std::streamsize n) {
        if (bgzf_write(out_->gz, s, (std::size_t)n) < 0) throw std::ios_base::failure("write failed");
        return n;
    }

private:
    hts_output* out_;
};

// The file descriptor at the end of an output chain, which the ofile owns.
// It throws when the file refuses a write (see hts_sink), and sets *failed,
// since the chain does not pass on what its last flush, when it is closed,
// met.
class fd_sink {
public:
    typedef char char_type;
    typedef boost::iostreams::sink_tag category;
    fd_sink(int fd, bool* failed) : fd_(fd), failed_(failed) {}
    std::streamsize write(const char* s, std::streamsize n);

private:
    int fd_;
    bool* failed_;
};

#endif
