#include "io/streams.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "support/bit_count.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <boost/iostreams/filter/bzip2.hpp>

#include "io/bgzf_blocks.h"
#include "io/hts_devices.h"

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

}  // namespace

bool futils::bgzfOutputName(const std::string& filename) {
    const std::string ext = extensionFile(filename);
    return ext == "gz" || ext == "bgz";
}

char futils::vcfOutputKind(const std::string& filename) {
    std::string ext = extensionFile(filename);
    for (char& c : ext) c = (char)std::tolower((unsigned char)c);
    return ext == "bcf" ? 'b' : ext == "gz" || ext == "bgz" ? 'z' : 'v';
}

std::string futils::vcfIndexName(const std::string& filename) {
    return vcfOutputKind(filename) == 'v' ? std::string() : filename + ".csi";
}

// ---------------------------------------------------------------- ifile

ifile::ifile() {}

ifile::ifile(std::string filename, const futils::worker_threads* threads) { (void)open(std::move(filename), threads); }

ifile::~ifile() { close(); }

fault ifile::open(std::string filename, const futils::worker_threads* threads) {
    file = std::move(filename);
    clear();
    // A directory opens as a file on Linux and then fails every read.
    if (isDirectory(file)) {
        setstate(std::ios::failbit);
        return fault("Cannot open file [" + file + "]");
    }
    quietHtslib();
    hts = openInput(file, threads ? threads->pool() : nullptr);
    direct = hts && !hts->bzip2;
    if (!hts) {
        setstate(std::ios::failbit);
        return fault("Cannot open file [" + file + "]");
    }
    if (hts->bzip2) {
        push(io::bzip2_decompressor(false, kBuffer));
        push(bzip2_source(*hts), kBuffer);
    } else {
        push(hts_source(*hts), kBuffer);
    }
    return fault();
}

bool ifile::readLine(std::string& line) {
    // Text already in the stream's own buffer comes first, and the stream
    // keeps its state for whatever else.
    if (!direct || !good() || rdbuf()->in_avail() > 0) return (bool)std::getline(*this, line) && !endedDamaged();
    line.clear();
    const char *b, *e;
    while (hts->window(b, e)) {
        const char* nl = static_cast<const char*>(std::memchr(b, '\n', (std::size_t)(e - b)));
        line.append(b, (std::size_t)((nl ? nl : e) - b));
        hts->consume((std::size_t)((nl ? nl + 1 : e) - b));
        if (nl) return true;
    }
    if (endedDamaged()) return false;
    setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
    return !line.empty();
}

bool ifile::endedDamaged() {
    if (!hts || !hts->damaged) return false;
    // As the stream does when its device fails.
    setstate(std::ios::badbit);
    return true;
}

namespace {

// Fields that begin in [p, e) (runs of tabs count as one separator): the
// non-tab characters that follow a tab, afterTab saying whether the text
// before p ended with one, and updated to say it of e. Sixteen characters
// at a time: the sample columns of a likelihoods line are most of a file.
long fieldStarts(const char* p, const char* e, bool& afterTab) {
    long n = 0;
    auto one = [&](char c) {
        const bool isTab = c == '\t';
        n += !isTab && afterTab;
        afterTab = isTab;
    };
#ifdef __SSE2__
    if (e - p > 16) {
        // After the first character, each one's predecessor is in the text:
        // a start is a non-tab whose predecessor is a tab, counted per byte
        // lane (at most 252 blocks at a time) and summed by lane groups.
        one(*p++);
        const __m128i tab = _mm_set1_epi8('\t'), zero = _mm_setzero_si128();
        __m128i total = zero;
        auto starts = [&](const char* at) {
            const __m128i here = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)at), tab);
            const __m128i before = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(at - 1)), tab);
            return _mm_andnot_si128(here, before);
        };
        while (e - p >= 16) {
            __m128i lanes = zero;
            // 63 rounds of four blocks stay within a lane's 255.
            for (int k = 0; k < 63 && e - p >= 64; k++, p += 64)
                lanes = _mm_sub_epi8(_mm_sub_epi8(lanes, _mm_add_epi8(starts(p), starts(p + 16))),
                                     _mm_add_epi8(starts(p + 32), starts(p + 48)));
            for (; e - p >= 16 && e - p < 64; p += 16) lanes = _mm_sub_epi8(lanes, starts(p));
            total = _mm_add_epi64(total, _mm_sad_epu8(lanes, zero));
        }
        n += _mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total));
        afterTab = p[-1] == '\t';
    }
#endif
    while (p < e) one(*p++);
    return n;
}


// The reading of one line by readHead, its text given a window at a time:
// all of a line that starts with '#', else the text up to the end of its
// fields-th field, and with restFields the count of the fields after it.
struct head_scan {
    int fields;
    long* restFields;
    bool started = false, whole = false, cut = false, inField = false, afterTab = true;
    int seen = 0;

    // Takes the text [b, e), not empty, into line; where the next line
    // starts, or null when this one goes on after e.
    const char* take(const char* b, const char* e, std::string& line) {
        if (!started) {
            started = true;
            whole = *b == '#';
        }
        const char* p = b;
        if (!whole && !cut) {
            for (; p < e && *p != '\n'; p++) {
                if (*p == '\t') {
                    if (inField && ++seen == fields) {
                        cut = true;
                        p++;
                        break;
                    }
                    inField = false;
                } else {
                    inField = true;
                }
            }
            line.append(b, (std::size_t)(p - b - (cut ? 1 : 0)));
        }
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', (std::size_t)(e - p)));
        if (whole) line.append(p, (std::size_t)((nl ? nl : e) - p));
        else if (cut && restFields) *restFields += fieldStarts(p, nl ? nl : e, afterTab);
        return nl ? nl + 1 : nullptr;
    }
};

}  // namespace

bool ifile::readHead(std::string& line, int fields, long* restFields) {
    std::streambuf* sb = rdbuf();
    if (restFields) *restFields = 0;
    if (!good() || !sb) return (bool)std::getline(*this, line);
    head_scan scan{fields, restFields};
    line.clear();
    if (!direct || sb->in_avail() > 0) {
        // Through the stream's buffer, a character at a time. The filters
        // of the chain throw on damaged data, which the stream's own calls
        // turn into its bad state; these direct ones must do the same.
        try {
            const int first = sb->sgetc();
            if (first == EOF || first == '#') return (bool)std::getline(*this, line) && !endedDamaged();
            for (int c = sb->sbumpc(); c != EOF; c = sb->sbumpc()) {
                const char ch = (char)c;
                if (scan.take(&ch, &ch + 1, line)) return true;
                if (scan.cut && !restFields) {
                    ignore(std::numeric_limits<std::streamsize>::max(), '\n');
                    return !bad() && !endedDamaged();
                }
            }
            if (endedDamaged()) return false;
            setstate(std::ios::eofbit);
            return true;
        } catch (...) {
            setstate(std::ios::badbit);
            return false;
        }
    }
    // Straight from the decompressed text: the head is copied, the rest only
    // searched for the line's end (and its fields counted, when asked).
    const char *b, *e;
    while (hts->window(b, e)) {
        const char* next = scan.take(b, e, line);
        hts->consume((std::size_t)((next ? next : e) - b));
        if (next) return true;
    }
    if (endedDamaged()) return false;
    setstate(scan.started ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
    return scan.started;
}

std::int64_t ifile::place() {
    if (!direct || !good() || rdbuf()->in_avail() > 0) return -1;
    return hts->place();
}

bool ifile::seek(std::int64_t offset) {
    if (!direct || !good() || rdbuf()->in_avail() > 0) return false;
    return hts->seek(offset);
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
    direct = false;
}

std::string ifile::name() const { return file; }

// A stream without a chain (never opened, failed to open, closed) is bad as
// well, since the standard stream adds badbit whenever it has no buffer; only
// an open one can have met damaged data.
bool ifile::damaged() const { return !empty() && (bad() || (hts && hts->damaged)); }

bool ifile::cutShort() const { return hts && hts->noEnd; }

// ---------------------------------------------------------------- ofile

ofile::ofile() {}

ofile::ofile(std::string filename, const futils::worker_threads* threads) { (void)open(std::move(filename), threads); }

ofile::~ofile() { (void)close(); }

fault ofile::open(std::string filename, const futils::worker_threads* threads) {
    file = std::move(filename);
    clear();
    ok = true;
    sinkFailed = false;
    const bool gz = futils::bgzfOutputName(file), bz = futils::extensionFile(file) == "bz2";
    const int made = out.begin(file);
    if (made >= 0 && gz) {
        quietHtslib();
        hts = openBgzf(made, level, threads ? threads->pool() : nullptr);
    } else {
        fd = made;
    }
    if (fd < 0 && !hts) {
        out.discard();
        ok = false;
        setstate(std::ios::badbit);
        return outputFault(file);
    }
    if (gz) {
        push(hts_sink(*hts), kBuffer);
        return fault();
    }
    if (bz) push(io::bzip2_compressor(io::bzip2_params(9, 30), kBuffer));
    push(fd_sink(fd, &sinkFailed), kBuffer);
    return fault();
}

fault ofile::close() {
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
    // Saves the index and finishes the VCF output.
    if (vcf) {
        if (!vcf->close()) ok = false;
        vcf.reset();
    }
    // Writes the last block and the end-of-file block, and waits for the
    // worker threads that still compress for this file.
    if (hts) {
        if (!hts->close()) ok = false;
        hts.reset();
    }
    if (sinkFailed) ok = false;
    if (fd >= 0) {
        if (::close(fd) != 0) ok = false;
        fd = -1;
    }
    // An index that htslib made while writing was saved before the data
    // file's last block, so it is marked as written now, or readers would
    // take it for one older than the data.
    if (indexFd >= 0) {
        if (ok && indexPending && futimens(indexFd, nullptr) != 0) ok = false;
        ::close(indexFd);
        indexFd = -1;
    }
    // A complete file waits for the run's other outputs, its index after
    // it; one that failed stays on the list of unfinished outputs for the
    // run's fault to remove.
    if (ok) {
        out.ready(bytesIndex);
        if (indexPending) indexOut.ready(true);
        indexPending = false;
    }
    bytesIndex = false;
    return ok ? fault() : outputFault(file);
}

fault ofile::openVcf(std::string filename, const std::vector<std::string>& meta,
                    const std::vector<std::string>& samples, const futils::worker_threads* threads) {
    quietHtslib();
    return openVcf(std::move(filename), makeVcfHeader(meta, samples), threads);
}

fault ofile::openVcf(std::string filename, bcf_hdr_t* header, const futils::worker_threads* threads) {
    file = std::move(filename);
    clear();
    ok = true;
    const char kind = futils::vcfOutputKind(file);
    const std::string index = futils::vcfIndexName(file);
    quietHtslib();
    const int made = header ? out.begin(file) : -1;
    if (made >= 0 && kind != 'v') {
        indexFd = indexOut.begin(index);
        // htslib saves the index by name, and keeps the name it is given,
        // so it must stay alive with this object. It is given the
        // descriptor's own path, so that it writes the file made here even
        // if something has taken its name meanwhile.
        if (indexFd >= 0) indexPath = indexOut.direct() ? index : temporary_output::descriptorPath(indexFd, indexOut.path());
    }
    if (made >= 0 && (kind == 'v' || indexFd >= 0)) {
        vcf = openVcfDevice(made, out.path(), kind == 'v' ? nullptr : indexPath.c_str(), kind, level, header,
                            threads ? threads->pool() : nullptr);
    } else {
        if (made >= 0) ::close(made);
        if (header) bcf_hdr_destroy(header);
    }
    if (!vcf) {
        if (indexFd >= 0) ::close(indexFd);
        indexFd = -1;
        out.discard();
        indexOut.discard();
        ok = false;
        setstate(std::ios::badbit);
        return outputFault(file);
    }
    indexPending = vcf->indexed;
    return fault();
}

const bcf_hdr_t* ofile::vcfHeader() const { return vcf ? vcf->hdr : nullptr; }

fault ofile::writeVcf(bcf1_t* record) {
    if (ok && !vcf->write(record)) ok = false;
    return ok ? fault() : outputFault(file);
}

bool ofile::indexed() const { return vcf && vcf->indexed; }

fault ofile::writeVcf(const std::string& chrom, int pos, const std::string& id, const std::string& ref,
                      const std::string& alt, const std::uint64_t* alleles, const vcf_values& values) {
    if (ok && !vcf->write(chrom, pos, id, ref, alt, alleles, values)) ok = false;
    return ok ? fault() : outputFault(file);
}

void ofile::discard() {
    ok = false;
    (void)close();
    out.discard();
    indexOut.discard();
    indexPending = false;
}

std::string ofile::name() const { return file; }

fault outputFault(const std::string& name) { return fault("Cannot write file [" + name + "]"); }

void ofile::compressionLevel(int l) { level = std::min(9, std::max(1, l)); }

fault ofile::openBytes(std::string filename, bool index) {
    file = std::move(filename);
    clear();
    ok = true;
    sinkFailed = false;
    bytesIndex = index;
    bytesOut = 0;
    fd = out.begin(file);
    if (fd < 0) {
        out.discard();
        ok = false;
        setstate(std::ios::badbit);
        return outputFault(file);
    }
    return fault();
}

fault ofile::writeBytes(const char* data, std::size_t n) {
    while (ok && n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        data += w;
        n -= (std::size_t)w;
        bytesOut += (std::uint64_t)w;
    }
    return ok ? fault() : outputFault(file);
}

fault ofile::copyBytes(int from, std::int64_t at, std::int64_t n) {
    // In the kernel where it can (no copy through user space, even a shared
    // extent on some file systems), else through a buffer.
    while (ok && n > 0) {
        loff_t place = at;
        const ssize_t r = copy_file_range(from, &place, fd, nullptr, (std::size_t)std::min<std::int64_t>(n, 1 << 30), 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        at += r;
        n -= r;
        bytesOut += (std::uint64_t)r;
    }
    std::string buffer;
    while (ok && n > 0) {
        buffer.resize((std::size_t)std::min<std::int64_t>(n, 1 << 20));
        const long got = readAt(from, at, &buffer[0], buffer.size());
        if (got <= 0) ok = false;
        else if (fault f = writeBytes(buffer.data(), (std::size_t)got)) return f;
        at += got;
        n -= got;
    }
    return ok ? fault() : outputFault(file);
}

fault ofile::lastWriteTime(std::int64_t& seconds) const {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return outputFault(file);
    seconds = (std::int64_t)st.st_mtime;
    return fault();
}

std::string ofile::reopenPath() const { return out.direct() ? file : temporary_output::descriptorPath(fd, out.path()); }
