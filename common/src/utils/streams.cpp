#include "utils/streams.h"

#include <sys/stat.h>

#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filter/gzip.hpp>

#include "utils/messages.h"

namespace io = boost::iostreams;

namespace {

// Larger than the library's defaults: reading and compressing in big blocks
// keeps the per-call overhead of the filter chain out of the profile. The
// bytes read or written are the same with any buffer size.
const std::streamsize kBuffer = 1 << 16;

bool isDirectory(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when the name itself is a regular file: not a device such as
// /dev/full or /dev/null, not a pipe, not a link to something else.
bool isPlainFile(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
    bool gz = ext == "gz", bz = ext == "bz2";
    std::ios::openmode mode = std::ios::in;
    if (gz || bz || binary) mode |= std::ios::binary;
    // A directory opens as a file on Linux and then fails every read.
    if (!isDirectory(file)) fd.open(file, mode);
    if (!fd.is_open()) {
        setstate(std::ios::failbit);
        return false;
    }
    // An empty file holds no compressed stream at all; it reads as empty
    // rather than as a damaged one.
    if ((gz || bz) && fd.peek() == std::ifstream::traits_type::eof()) {
        fd.clear();
        gz = bz = false;
    }
    if (gz) push(io::gzip_decompressor(io::zlib::default_window_bits, kBuffer));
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

bool ofile::open(std::string filename, bool binary) {
    file = std::move(filename);
    clear();
    ok = true;
    std::string ext = futils::extensionFile(file);
    bool gz = ext == "gz", bz = ext == "bz2";
    std::ios::openmode mode = std::ios::out | std::ios::trunc;
    if (gz || bz || binary) mode |= std::ios::binary;
    fd.open(file, mode);
    if (!fd.is_open()) {
        ok = false;
        setstate(std::ios::badbit);
        return false;
    }
    // Only a regular file may be removed when the run fails: removing a
    // device or a link would destroy something that is not the output
    // (run as root, /dev/full itself).
    if (isPlainFile(file)) {
        msg::registerOutput(file);
        registered = true;
    }
    if (gz) {
        io::gzip_params p(io::gzip::default_compression, io::gzip::deflated, io::gzip::default_window_bits,
                          io::gzip::default_mem_level, io::gzip::default_strategy, "", "", 0);
        push(io::gzip_compressor(p, kBuffer));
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
    if (fd.is_open()) {
        fd.close();
        if (fd.fail()) ok = false;
    }
    // A file that failed stays on the list, so that the run's fault
    // removes it.
    if (registered && ok) {
        msg::unregisterOutput(file);
        registered = false;
    }
}

std::string ofile::name() const { return file; }
