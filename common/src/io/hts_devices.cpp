#include "io/hts_devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <htslib/hfile.h>
#include <htslib/hts_log.h>
#include <zlib.h>

#include "io/thread_pool.h"

namespace {

// True when the name leads to a regular file (links followed).
bool isRegularFile(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file as an htslib stream. Opened here rather than by hopen, so that
// a name is always a path ("data:", "-" or a URL scheme included).
hFILE* openRaw(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    hFILE* h = hdopen(fd, "r");
    if (!h) ::close(fd);
    return h;
}

// Plain text is read in blocks of this size, straight into the text that
// the readers are given.
const std::size_t kPlainBlock = 1 << 16;

}  // namespace

void quietHtslib() {
    // Once, also when chunk files are opened by several threads at once.
    static const bool done = (hts_set_log_level(HTS_LOG_OFF), true);
    (void)done;
}

// ---------------------------------------------------------------- input

hts_input::~hts_input() {
    ks_free(&text);
    if (rec) bcf_destroy(rec);
    if (hdr) bcf_hdr_destroy(hdr);
    if (bcf) hts_close(bcf);
    if (gz) bgzf_close(gz);
    if (raw) hclose_abruptly(raw);
}

std::streamsize hts_input::read(char* s, std::streamsize n) {
    const char *b, *e;
    if (!window(b, e)) return -1;
    const std::streamsize k = std::min<std::streamsize>(n, e - b);
    std::memcpy(s, b, (std::size_t)k);
    consume((std::size_t)k);
    return k;
}

// The window once the text at hand is used up: the next block or record,
// or the fault.
bool hts_input::nextWindow(const char*& b, const char*& e) {
    if (broken || damaged) return damage();
    if (gz && !failed && !gzWindow()) return false;
    if (gz && !failed) {
        b = (const char*)gz->uncompressed_block + gz->block_offset;
        e = (const char*)gz->uncompressed_block + gz->block_length;
        return true;
    }
    if (raw) {
        if (!rawWindow()) return false;
        b = text.s + at;
        e = text.s + text.l;
        return true;
    }
    if (!gz && !fillBcf()) return false;
    // What was decoded before the damage, then the fault.
    if (at == text.l) return damage();
    b = text.s + at;
    e = text.s + text.l;
    return true;
}

std::int64_t hts_input::place() {
    if (!gz || gz->is_gzip || failed || broken) return -1;
    if (gz->block_offset >= gz->block_length) {
        if (!gzWindow()) return damaged ? -1 : bgzf_tell(gz);
        if (failed || gz->is_gzip) return -1;
    }
    return bgzf_tell(gz);
}

bool hts_input::seek(std::int64_t offset) {
    if (!gz || gz->is_gzip || failed || broken || offset < 0) return false;
    if (bgzf_seek(gz, offset, SEEK_SET) != 0) return false;
    at = text.l = 0;
    return true;
}

// The next block of plain text when the last one is used up; false at the
// end.
bool hts_input::rawWindow() {
    if (at < text.l) return true;
    if (text.m < kPlainBlock && ks_resize(&text, kPlainBlock) < 0) return damage();
    const ssize_t got = hread(raw, text.s, kPlainBlock);
    // A read error is no end of the file: the text would be cut short.
    if (got < 0) return damage();
    text.l = (std::size_t)got;
    at = 0;
    return got > 0;
}

// Block by block, as bgzf_read does, but a damaged block of a plain gzip
// file still gives the text decoded before the damage (in text, with failed
// set), so that a reader meets the fault after the last whole line, as with
// any other stream. False at the end.
bool hts_input::gzWindow() {
    int avail = gz->block_length - gz->block_offset;
    while (avail <= 0) {
        const bool bad = bgzf_read_block(gz) != 0;
        // The threaded reader can end early with its error code set
        // instead of failing the read.
        if (bad || (gz->block_length == 0 && gz->errcode)) {
            // It also fails on what only the plain reader takes, such as
            // a gzip member after BGZF ones: read on without threads.
            if (threaded) {
                if (!resumeWithoutThreads()) return false;
                avail = gz->block_length - gz->block_offset;
                continue;
            }
            if (bad && gz->is_gzip && gz->gz_stream) {
                const char* from = (const char*)gz->uncompressed_block + gz->block_offset;
                const char* to = (const char*)gz->gz_stream->next_out;
                if (to > from) kputsn(from, to - from, &text);
            }
            failed = true;
            return true;
        }
        avail = gz->block_length - gz->block_offset;
        if (gz->block_length == 0) {
            // A plain gzip member run on after the BGZF ones (cat of two
            // files) ends with its own check instead.
            if (noEnd && !gz->is_gzip) return damage();
            return false;
        }
    }
    return true;
}

// Opens the file again without threads and passes over what was
// delivered already; false (damaged) when that fails.
bool hts_input::resumeWithoutThreads() {
    threaded = false;
    bgzf_close(gz);
    gz = nullptr;
    hFILE* h = openRaw(name);
    if (!h) return damage();
    gz = bgzf_hopen(h, "r");
    if (!gz) {
        hclose_abruptly(h);
        return damage();
    }
    std::vector<char> skip(1 << 16);
    for (std::int64_t left = delivered; left > 0;) {
        ssize_t got = bgzf_read(gz, skip.data(), (std::size_t)std::min<std::int64_t>(left, skip.size()));
        if (got <= 0) return damage();
        left -= got;
    }
    return true;
}

// The next record's text in text; false at the end.
bool hts_input::fillBcf() {
    while (at == text.l) {
        text.l = 0;
        at = 0;
        if (!started) {
            started = true;
            if (bcf_hdr_format(hdr, 0, &text) < 0) return damage();
            continue;
        }
        int r = bcf_read(bcf, hdr, rec);
        if (r == -1) {
            if (noEnd) return damage();
            return false;
        }
        if (r < 0 || rec->errcode || vcf_format(hdr, rec, &text) < 0) return damage();
    }
    return true;
}

namespace {

void openGzip(hts_input& in, hFILE* h, hts_tpool* pool) {
    in.gz = bgzf_hopen(h, "r");
    if (!in.gz) {
        hclose_abruptly(h);
        in.broken = true;
        return;
    }
    // The BGZF reader takes a start too short for a gzip header as
    // uncompressed bytes, which it would pass through.
    if (bgzf_compression(in.gz) == no_compression) {
        in.broken = true;
        return;
    }
    // BGZF ends with an empty end-of-file block; a regular file without it
    // was cut short at a block boundary (a copy that stopped), which would
    // otherwise read as a shorter complete file. Asked before the threads
    // start, as for BCF. Plain gzip has no such block, and a pipe cannot be
    // asked.
    if (bgzf_compression(in.gz) == bgzf && isRegularFile(in.name)) in.noEnd = bgzf_check_EOF(in.gz) == 0;
    // Threads only for a regular file, which can be read again from the
    // start if the threaded reader gives up.
    if (pool && bgzf_compression(in.gz) == bgzf && isRegularFile(in.name))
        in.threaded = bgzf_thread_pool(in.gz, pool, futils::kPoolQueue) == 0;
}

// Anything that is not a whole BCF file is damaged.
void openBcf(hts_input& in, hFILE* h, hts_tpool* pool) {
    in.bcf = hts_hopen(h, in.name.c_str(), "r");
    if (!in.bcf) {
        hclose_abruptly(h);
        in.broken = true;
        return;
    }
    if (hts_get_format(in.bcf)->format != bcf) {
        in.broken = true;
        return;
    }
    // A BCF cut at a block boundary would otherwise read as a shorter file.
    // (Uncompressed BCF has no such block; a cut record shows there.) Asked
    // before the threads start: the threaded reader can hang on the question
    // once it has met damaged data.
    BGZF* b = in.bcf->fp.bgzf;
    in.noEnd = bgzf_compression(b) == bgzf && bgzf_check_EOF(b) == 0;
    if (pool) {
        htsThreadPool p = {pool, futils::kPoolQueue};
        hts_set_thread_pool(in.bcf, &p);
    }
    in.hdr = bcf_hdr_read(in.bcf);
    in.rec = bcf_init();
    if (!in.hdr || !in.rec) in.broken = true;
}

}  // namespace

namespace {

enum class content { plain, gzip, bzip2, bcf };

// Whether gzip data starts with BCF's magic number once decompressed: its
// first bytes, from the start of the file that the stream has peeked at.
bool gzipHoldsBcf(hFILE* h) {
    unsigned char in[1024], out[4];
    const ssize_t n = hpeek(h, in, sizeof in);
    if (n <= 0) return false;
    z_stream z{};
    if (inflateInit2(&z, 16 + 15) != Z_OK) return false;
    z.next_in = in;
    z.avail_in = (uInt)n;
    z.next_out = out;
    z.avail_out = sizeof out;
    // Stops once out is full; a block that does not fit in the bytes
    // peeked at shows no BCF, and so reads as gzip.
    const int r = inflate(&z, Z_NO_FLUSH);
    const bool full = (r == Z_OK || r == Z_STREAM_END) && z.avail_out == 0;
    inflateEnd(&z);
    return full && std::memcmp(out, "BCF\2", 4) == 0;
}

// What a file holds, from its first bytes and by the magic numbers that
// htslib goes by: gzip's, BCF's (uncompressed, or at the start of the gzip
// data), bzip2's (its "BZh" header followed by a block's or the end's
// magic). Where htslib wants 18 bytes before it calls a file gzip, two are
// enough here: no text starts with them, so a shorter file that does is
// gzip cut short. Anything else is plain text, an empty file too.
content detect(hFILE* h) {
    unsigned char s[10];
    const ssize_t n = hpeek(h, s, sizeof s);
    if (n >= 2 && s[0] == 0x1f && s[1] == 0x8b) return gzipHoldsBcf(h) ? content::bcf : content::gzip;
    if (n >= 5 && std::memcmp(s, "BCF\2", 4) == 0) return content::bcf;
    if (n == 10 && std::memcmp(s, "BZh", 3) == 0 &&
        (std::memcmp(s + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 ||
         std::memcmp(s + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0))
        return content::bzip2;
    return content::plain;
}

}  // namespace

std::unique_ptr<hts_input> openInput(const std::string& name, hts_tpool* pool) {
    hFILE* h = openRaw(name);
    if (!h) return nullptr;
    std::unique_ptr<hts_input> in(new hts_input);
    in->name = name;
    // Only peeks: the bytes it looks at are read again by the reader.
    switch (detect(h)) {
    case content::bcf:
        openBcf(*in, h, pool);
        break;
    case content::gzip:
        openGzip(*in, h, pool);
        break;
    case content::bzip2:
        in->raw = h;
        in->bzip2 = true;
        break;
    case content::plain:
        in->raw = h;
        break;
    }
    return in;
}

// ---------------------------------------------------------------- output

hts_output::~hts_output() {
    if (gz) bgzf_close(gz);
}

bool hts_output::close() {
    int r = bgzf_close(gz);
    gz = nullptr;
    return r == 0;
}

std::unique_ptr<hts_output> openBgzf(int fd, int level, hts_tpool* pool) {
    const char mode[] = {'w', char('0' + level), 0};
    hFILE* h = hdopen(fd, "w");
    if (!h) {
        ::close(fd);
        return nullptr;
    }
    BGZF* f = bgzf_hopen(h, mode);
    if (!f) {
        hclose_abruptly(h);
        return nullptr;
    }
    std::unique_ptr<hts_output> out(new hts_output);
    out->gz = f;
    if (pool) bgzf_thread_pool(f, pool, futils::kPoolQueue);
    return out;
}

std::streamsize fd_sink::write(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd_, s + done, (std::size_t)(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *failed_ = true;
            throw std::ios_base::failure("write failed");
        }
        done += w;
    }
    return n;
}

hts_vcf_output::~hts_vcf_output() {
    ks_free(&line);
    if (rec) bcf_destroy(rec);
    if (fp) hts_close(fp);
    if (hdr) bcf_hdr_destroy(hdr);
    if (readFd >= 0) ::close(readFd);
}

bool hts_vcf_output::write(const std::string& chrom, int pos, const std::string& id, const std::string& ref,
                           const std::string& alt, const std::uint64_t* alleles, const vcf_values& values) {
    bcf_clear(rec);
    rec->rid = bcf_hdr_name2id(hdr, chrom.c_str());
    if (rec->rid < 0) return false;
    rec->pos = (hts_pos_t)pos - 1;
    bcf_float_set_missing(rec->qual);
    const char* both[2] = {ref.c_str(), alt.c_str()};
    if (bcf_update_id(hdr, rec, id.c_str()) < 0 || bcf_update_alleles(hdr, rec, both, 2) < 0) return false;
    for (int k = 0; k < values.infoCount; k++) {
        const vcf_values::info& v = values.infos[k];
        if ((v.integer ? bcf_update_info_int32(hdr, rec, v.key, &v.i, 1)
                       : bcf_update_info_float(hdr, rec, v.key, &v.f, 1)) < 0)
            return false;
    }
    for (int k = 0; k < values.copiedCount; k++) {
        const vcf_values::copied_info& v = values.copied[k];
        int r = 0;
        switch (v.type) {
        case 'i': r = bcf_update_info_int32(hdr, rec, v.key, v.ints, v.count); break;
        case 'f': r = bcf_update_info_float(hdr, rec, v.key, v.floats, v.count); break;
        case 's': r = bcf_update_info_string(hdr, rec, v.key, v.text); break;
        default: r = bcf_update_info_flag(hdr, rec, v.key, nullptr, 1); break;
        }
        if (r < 0) return false;
    }
    const int n = bcf_hdr_nsamples(hdr);
    if (n > 0) {
        // The first allele of a pair carries no phase of its own; the second
        // says that the pair is phased ("a|b").
        for (int b = 0; b < 2 * n; b++) {
            const int allele = (int)((alleles[b >> 6] >> (b & 63)) & 1);
            gt[b] = b & 1 ? bcf_gt_phased(allele) : bcf_gt_unphased(allele);
        }
        if (bcf_update_genotypes(hdr, rec, gt.data(), 2 * n) < 0) return false;
        if (values.gp && bcf_update_format_float(hdr, rec, "GP", values.gp, 3 * n) < 0) return false;
        if (values.ds && bcf_update_format_float(hdr, rec, "DS", values.ds, n) < 0) return false;
        if (values.hds && bcf_update_format_float(hdr, rec, "HDS", values.hds, 2 * n) < 0) return false;
        if (values.ap1 && bcf_update_format_float(hdr, rec, "AP1", values.ap1, n) < 0) return false;
        if (values.ap2 && bcf_update_format_float(hdr, rec, "AP2", values.ap2, n) < 0) return false;
    }
    return put(rec);
}

bool hts_vcf_output::write(bcf1_t* record) { return put(record); }

bool hts_vcf_output::put(bcf1_t* rec) {
    if (!index) return bcf_write(fp, hdr, rec) == 0;
    std::size_t bytes;
    if (kind == 'b') {
        if (bcf_write(fp, hdr, rec) != 0) return false;
        // A BCF record is its two lengths, 24 bytes of fixed fields, then
        // the shared and the per-sample parts.
        bytes = 32 + rec->shared.l + rec->indiv.l;
    } else {
        // Formatted here, as bcf_write would, so that the text's length is known.
        line.l = 0;
        BGZF* gz = fp->fp.bgzf;
        if (vcf_format(hdr, rec, &line) < 0 || bgzf_flush_try(gz, (ssize_t)line.l) < 0 ||
            bgzf_write(gz, line.s, line.l) != (ssize_t)line.l)
            return false;
        bytes = line.l;
    }
    return index->add(rec->rid, rec->pos, rec->pos + rec->rlen, bytes);
}

bool hts_vcf_output::close() {
    bool ok = true;
    if (indexed && !index && bcf_idx_save(fp) < 0) ok = false;
    if (hts_close(fp) != 0) ok = false;
    fp = nullptr;
    if (ok && index && !index->save(readFd, hdr, indexPath)) ok = false;
    return ok;
}

bcf_hdr_t* makeVcfHeader(const std::vector<std::string>& meta, const std::vector<std::string>& samples) {
    bcf_hdr_t* hdr = bcf_hdr_init("w");
    if (!hdr) return nullptr;
    bool ok = true;
    for (const std::string& line : meta)
        if (ok && bcf_hdr_append(hdr, line.c_str()) != 0) ok = false;
    for (const std::string& s : samples)
        if (ok && bcf_hdr_add_sample(hdr, s.c_str()) != 0) ok = false;
    if (ok && bcf_hdr_sync(hdr) != 0) ok = false;
    if (!ok) {
        bcf_hdr_destroy(hdr);
        return nullptr;
    }
    return hdr;
}

std::unique_ptr<hts_vcf_output> openVcfDevice(int fd, const std::string& name, const char* indexPath, char kind,
                                              int level, bcf_hdr_t* header, hts_tpool* pool) {
    std::unique_ptr<hts_vcf_output> out(new hts_vcf_output);
    out->hdr = header;
    if (!header) {
        ::close(fd);
        return nullptr;
    }
    const char mode[] = {'w', kind == 'v' ? '\0' : kind, char('0' + level), 0};
    // A regular file is read back for its index, through a descriptor of
    // its own (htslib closes fd with the output).
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (kind != 'v' && regular && (out->readFd = fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0) {
        ::close(fd);
        return nullptr;
    }
    hFILE* h = hdopen(fd, "w");
    if (!h) {
        ::close(fd);
        return nullptr;
    }
    out->fp = hts_hopen(h, name.c_str(), mode);
    if (!out->fp) {
        hclose_abruptly(h);
        return nullptr;
    }
    out->kind = kind;
    out->indexPath = indexPath;
    out->indexed = kind != 'v';
    if (out->indexed && regular) out->index.reset(new vcf_index(kind == 'b'));
    const bool indexWhileWriting = out->indexed && !out->index;
    if (pool && !indexWhileWriting) {
        htsThreadPool p = {pool, futils::kPoolQueue};
        if (hts_set_thread_pool(out->fp, &p) != 0) return nullptr;
    }
    out->rec = bcf_init();
    if (!out->rec) return nullptr;
    if (bcf_hdr_write(out->fp, out->hdr) != 0) return nullptr;
    // The records start on a block of their own, so that the records of
    // files written in parts can be joined by copying their blocks.
    if (kind != 'v' && bgzf_flush(out->fp->fp.bgzf) != 0) return nullptr;
    if (indexWhileWriting && bcf_idx_init(out->fp, out->hdr, 14, indexPath) != 0) return nullptr;
    out->gt.resize(2 * (std::size_t)bcf_hdr_nsamples(out->hdr));
    return out;
}
