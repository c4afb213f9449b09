#include "utils/streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <cstring>

#include <boost/iostreams/filter/bzip2.hpp>
#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/vcf.h>
#include <zlib.h>

#include "utils/messages.h"
#include "utils/thread_pool.h"

namespace io = boost::iostreams;

namespace {

// htslib reports problems on standard error; the programs report their own
// faults on standard output and keep standard error for their own lines.
void quietHtslib() {
    static bool done = false;
    if (!done) hts_set_log_level(HTS_LOG_OFF);
    done = true;
}

[[noreturn]] void damagedData() { throw std::ios_base::failure("damaged compressed data"); }

// Larger than the library's defaults: reading and compressing in big blocks
// keeps the per-call overhead of the filter chain out of the profile. The
// bytes read or written are the same with any buffer size.
const std::streamsize kBuffer = 1 << 16;

bool isDirectory(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when the name leads to a regular file (links followed).
bool isRegularFile(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file at the end of an output chain. It throws when the file refuses a
// write, so that the chain stops instead of retrying the same block forever
// (which is what it does with a bare std::ostream on a full disk).
class checked_sink {
public:
    typedef char char_type;
    typedef io::sink_tag category;
    explicit checked_sink(std::ofstream& f) : f_(&f) {}
    std::streamsize write(const char* s, std::streamsize n) {
        if (!f_->write(s, n)) throw std::ios_base::failure("write failed");
        return n;
    }

private:
    std::ofstream* f_;
};

}  // namespace

// Input through htslib: a ".gz" file through the BGZF reader, or a ".bcf"
// file formatted back into VCF text. A fault in the data throws, which the
// stream turns into its bad state (see ifile::damaged).
struct hts_input {
    BGZF* gz = nullptr;
    htsFile* bcf = nullptr;
    bcf_hdr_t* hdr = nullptr;
    bcf1_t* rec = nullptr;
    kstring_t text = KS_INITIALIZE;  // formatted BCF text not yet delivered
    std::size_t at = 0;
    bool plain = false;    // a ".gz" name on bytes that are not gzip
    bool broken = false;   // a fault found on opening, reported at the first read
    bool noEnd = false;    // a BCF without its end-of-file block: cut short
    bool started = false;  // the BCF header has been delivered
    bool empty = false;    // an empty BCF file
    bool failed = false;   // the gzip data is damaged after what text holds
    bool threaded = false; // a ".gz" read with the worker threads
    std::string name;
    std::int64_t delivered = 0;  // bytes of text handed out so far

    ~hts_input() {
        ks_free(&text);
        if (rec) bcf_destroy(rec);
        if (hdr) bcf_hdr_destroy(hdr);
        if (bcf) hts_close(bcf);
        if (gz) bgzf_close(gz);
    }

    std::streamsize read(char* s, std::streamsize n) {
        if (broken) damagedData();
        if (empty) return -1;
        return gz ? readGz(s, n) : readBcf(s, n);
    }

    // Block by block, as bgzf_read does, but a damaged block of a plain gzip
    // file still gives the text decoded before the damage, so that a reader
    // meets the fault after the last whole line, as with any other stream.
    std::streamsize readGz(char* s, std::streamsize n) {
        if (failed) return readRest(s, n);
        int avail = gz->block_length - gz->block_offset;
        while (avail <= 0) {
            const bool bad = bgzf_read_block(gz) != 0;
            // The threaded reader can end early with its error code set
            // instead of failing the read.
            if (bad || (gz->block_length == 0 && gz->errcode)) {
                // It also fails on what only the plain reader takes, such as
                // a gzip member after BGZF ones: read on without threads.
                if (threaded) {
                    resumeWithoutThreads();
                    avail = gz->block_length - gz->block_offset;
                    continue;
                }
                if (bad && gz->is_gzip && gz->gz_stream) {
                    const char* from = (const char*)gz->uncompressed_block + gz->block_offset;
                    const char* to = (const char*)gz->gz_stream->next_out;
                    if (to > from) kputsn(from, to - from, &text);
                }
                failed = true;
                return readRest(s, n);
            }
            avail = gz->block_length - gz->block_offset;
            if (gz->block_length == 0) return -1;
        }
        // Bytes that are not gzip at all: the reader would pass them through.
        if (plain) damagedData();
        std::streamsize k = std::min<std::streamsize>(n, avail);
        std::memcpy(s, (const char*)gz->uncompressed_block + gz->block_offset, (std::size_t)k);
        gz->block_offset += (int)k;
        gz->uncompressed_address += k;
        delivered += k;
        // A used-up block is emptied, as bgzf_read does: the gzip reader
        // decodes the next one after block_offset.
        if (gz->block_offset == gz->block_length) gz->block_offset = gz->block_length = 0;
        return k;
    }

    // Opens the file again without threads and passes over what was
    // delivered already.
    void resumeWithoutThreads() {
        threaded = false;
        bgzf_close(gz);
        gz = bgzf_open(name.c_str(), "r");
        if (!gz) damagedData();
        std::vector<char> skip(1 << 16);
        for (std::int64_t left = delivered; left > 0;) {
            ssize_t got = bgzf_read(gz, skip.data(), (std::size_t)std::min<std::int64_t>(left, skip.size()));
            if (got <= 0) damagedData();
            left -= got;
        }
    }

    // What was decoded before the damage, then the fault.
    std::streamsize readRest(char* s, std::streamsize n) {
        if (at == text.l) damagedData();
        return take(s, n);
    }

    std::streamsize readBcf(char* s, std::streamsize n) {
        while (at == text.l) {
            text.l = 0;
            at = 0;
            if (!started) {
                started = true;
                if (bcf_hdr_format(hdr, 0, &text) < 0) damagedData();
                continue;
            }
            int r = bcf_read(bcf, hdr, rec);
            if (r == -1) {
                if (noEnd) damagedData();
                return -1;
            }
            if (r < 0 || rec->errcode || vcf_format(hdr, rec, &text) < 0) damagedData();
        }
        return take(s, n);
    }

    std::streamsize take(char* s, std::streamsize n) {
        std::streamsize k = std::min<std::streamsize>(n, (std::streamsize)(text.l - at));
        std::memcpy(s, text.s + at, (std::size_t)k);
        at += (std::size_t)k;
        return k;
    }
};

// Output through htslib's BGZF writer.
struct hts_output {
    BGZF* gz = nullptr;
    ~hts_output() {
        if (gz) bgzf_close(gz);
    }
    // Finishes the file; false when it or any write failed.
    bool close() {
        int r = bgzf_close(gz);
        gz = nullptr;
        return r == 0;
    }
};

namespace {

// The device of an htslib input. The chain copies its devices, so this one
// only points at the state that the ifile owns.
class hts_source {
public:
    typedef char char_type;
    typedef io::source_tag category;
    explicit hts_source(hts_input& in) : in_(&in) {}
    std::streamsize read(char* s, std::streamsize n) { return in_->read(s, n); }

private:
    hts_input* in_;
};

class hts_sink {
public:
    typedef char char_type;
    typedef io::sink_tag category;
    explicit hts_sink(hts_output& out) : out_(&out) {}
    std::streamsize write(const char* s, std::streamsize n) {
        if (bgzf_write(out_->gz, s, (std::size_t)n) < 0) throw std::ios_base::failure("write failed");
        return n;
    }

private:
    hts_output* out_;
};

// Opens a ".gz" input; nullptr when the file cannot be opened.
std::unique_ptr<hts_input> openGz(const std::string& name) {
    BGZF* gz = bgzf_open(name.c_str(), "r");
    if (!gz) return nullptr;
    std::unique_ptr<hts_input> in(new hts_input);
    in->gz = gz;
    // An empty file reads as empty; any other that is not compressed is
    // damaged, which the first byte read shows.
    in->plain = bgzf_compression(gz) == no_compression;
    in->name = name;
    // Threads only for a regular file, which can be read again from the
    // start if the threaded reader gives up.
    if (bgzf_compression(gz) == bgzf && futils::workerPool() && isRegularFile(name))
        in->threaded = bgzf_thread_pool(gz, futils::workerPool(), futils::kPoolQueue) == 0;
    return in;
}

// Opens a ".bcf" input; nullptr when the file cannot be opened. Anything
// that is not a whole BCF file is damaged, but an empty file reads as
// empty, as an empty ".gz" does.
std::unique_ptr<hts_input> openBcf(const std::string& name) {
    hFILE* h = hopen(name.c_str(), "r");
    if (!h) return nullptr;
    std::unique_ptr<hts_input> in(new hts_input);
    char first;
    if (hpeek(h, &first, 1) == 0) {
        hclose_abruptly(h);
        in->empty = true;
        return in;
    }
    in->bcf = hts_hopen(h, name.c_str(), "r");
    if (!in->bcf) {
        hclose_abruptly(h);
        in->broken = true;
        return in;
    }
    if (hts_get_format(in->bcf)->format != bcf) {
        in->broken = true;
        return in;
    }
    // A BCF cut at a block boundary would otherwise read as a shorter file.
    // (Uncompressed BCF has no such block; a cut record shows there.) Asked
    // before the threads start: the threaded reader can hang on the question
    // once it has met damaged data.
    BGZF* b = in->bcf->fp.bgzf;
    in->noEnd = bgzf_compression(b) == bgzf && bgzf_check_EOF(b) == 0;
    if (hts_tpool* pool = futils::workerPool()) {
        htsThreadPool p = {pool, futils::kPoolQueue};
        hts_set_thread_pool(in->bcf, &p);
    }
    in->hdr = bcf_hdr_read(in->bcf);
    in->rec = bcf_init();
    if (!in->hdr || !in->rec) in->broken = true;
    return in;
}

}  // namespace

std::string futils::extensionFile(const std::string& filename) {
    std::size_t dot = filename.find_last_of('.');
    if (dot == std::string::npos) return std::string();
    return filename.substr(dot + 1);
}

// ---------------------------------------------------------------- ifile

ifile::ifile() {}

ifile::ifile(std::string filename, bool binary) { open(std::move(filename), binary); }

ifile::~ifile() { close(); }

bool ifile::open(std::string filename, bool binary) {
    file = std::move(filename);
    clear();
    std::string ext = futils::extensionFile(file);
    bool bz = ext == "bz2";
    // A directory opens as a file on Linux and then fails every read.
    if (isDirectory(file)) {
        setstate(std::ios::failbit);
        return false;
    }
    if (ext == "gz" || ext == "bcf") {
        quietHtslib();
        hts = ext == "gz" ? openGz(file) : openBcf(file);
        if (!hts) {
            setstate(std::ios::failbit);
            return false;
        }
        push(hts_source(*hts), kBuffer);
        return true;
    }
    std::ios::openmode mode = std::ios::in;
    if (bz || binary) mode |= std::ios::binary;
    fd.open(file, mode);
    if (!fd.is_open()) {
        setstate(std::ios::failbit);
        return false;
    }
    // An empty file holds no compressed stream at all; it reads as empty
    // rather than as a damaged one.
    if (bz && fd.peek() == std::ifstream::traits_type::eof()) {
        fd.clear();
        bz = false;
    }
    if (bz) push(io::bzip2_decompressor(false, kBuffer));
    push(fd, kBuffer);
    return true;
}

void ifile::close() {
    if (!empty()) {
        try {
            reset();
        } catch (...) {
            setstate(std::ios::badbit);
        }
    }
    hts.reset();
    if (fd.is_open()) fd.close();
}

std::string ifile::name() const { return file; }

// A stream without a chain (never opened, failed to open, closed) is bad as
// well, since the standard stream adds badbit whenever it has no buffer; only
// an open one can have met damaged data.
bool ifile::damaged() const { return !empty() && bad(); }

// ---------------------------------------------------------------- ofile

ofile::ofile() {}

ofile::ofile(std::string filename, bool binary) { open(std::move(filename), binary); }

ofile::~ofile() { close(); }

namespace {

// Where a regular output is written until it is complete: a hidden name in
// the same directory (so that the final rename stays on one file system)
// that says what it is and which run made it.
std::string temporaryName(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    // Kept short enough that the added parts still fit a file name.
    const std::string base = name.substr(dir.size(), 200);
    return dir + "." + base + "." + std::to_string(getpid()) + ".tmp";
}

}  // namespace

bool ofile::open(std::string filename, bool binary) {
    file = std::move(filename);
    clear();
    ok = true;
    std::string ext = futils::extensionFile(file);
    bool gz = ext == "gz", bz = ext == "bz2";
    std::ios::openmode mode = std::ios::out | std::ios::trunc;
    if (bz || binary) mode |= std::ios::binary;
    // A regular file (or a new one) is written under a temporary name and
    // renamed once complete, so its final name never holds a partial file,
    // whatever stops the run. Anything else that is there already (a
    // device, a pipe, a link) is written directly, as it cannot be replaced
    // without destroying what it is.
    struct stat st;
    const bool direct = lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    temp = direct ? file : temporaryName(file);
    if (!direct) msg::registerOutput(temp);
    if (gz) {
        quietHtslib();
        const char mode[] = {'w', char('0' + level), 0};
        BGZF* f = bgzf_open(temp.c_str(), mode);
        if (f) {
            hts.reset(new hts_output);
            hts->gz = f;
            if (hts_tpool* pool = futils::workerPool()) bgzf_thread_pool(f, pool, futils::kPoolQueue);
        }
    } else {
        fd.open(temp, mode);
    }
    if (!fd.is_open() && !hts) {
        if (!direct) msg::unregisterOutput(temp);
        ok = false;
        setstate(std::ios::badbit);
        return false;
    }
    registered = !direct;
    if (gz) {
        push(hts_sink(*hts), kBuffer);
        return true;
    }
    if (bz) push(io::bzip2_compressor(io::bzip2_params(9, 30), kBuffer));
    push(checked_sink(fd), kBuffer);
    return true;
}

void ofile::close() {
    if (!empty()) {
        if (bad()) ok = false;
        try {
            // Sends what is buffered through the compressor and makes it
            // write the end of its stream, while fd is still open.
            reset();
        } catch (...) {
            ok = false;
        }
    }
    // Writes the last block and the end-of-file block, and waits for the
    // worker threads that still compress for this file.
    if (hts) {
        if (!hts->close()) ok = false;
        hts.reset();
    }
    if (fd.is_open()) {
        fd.close();
        if (fd.fail()) ok = false;
    }
    // A complete file takes its final name, replacing any old one at once.
    // One that failed stays on the list under its temporary name, so that
    // the run's fault removes it.
    if (registered && ok && std::rename(temp.c_str(), file.c_str()) != 0) ok = false;
    if (registered && ok) {
        msg::unregisterOutput(temp);
        registered = false;
    }
}

std::string ofile::name() const { return file; }

void ofile::compressionLevel(int l) { level = std::min(9, std::max(1, l)); }
