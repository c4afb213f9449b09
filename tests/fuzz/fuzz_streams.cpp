// The input stream on any bytes, under names that say gzip, BCF, bzip2 and
// plain text, once without and once with worker threads: whatever the name,
// the bytes are read as what their first bytes show: gzip, BCF (also inside
// gzip) or bzip2 by their magic numbers, plain text otherwise. What
// the stream delivers is compared with what zlib, libbzip2 and htslib's own
// BCF reader give on their own: a file that decodes completely (one or more
// members or streams, nothing after the last; a BCF with its end-of-file
// block) must read as its whole text and not be damaged; any other
// compressed file must be reported damaged, and what was read before the
// damage must be a start of what the decoder could decode. Anything else is
// plain text and reads as it is. An empty file reads as empty whatever its
// name.

#include <bzlib.h>
#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/vcf.h>
#include <zlib.h>

#include "fuzz_support.h"
#include "io/streams.h"
#include "io/thread_pool.h"

namespace {

struct decoded {
    std::string text;
    bool complete = false;
    bool tooBig = false;
};

// Texts beyond this size are not compared: a few bytes of bzip2 can stand
// for megabytes of text, and the fuzzer would crawl.
const std::size_t kMaxText = 1 << 20;

std::uint32_t le32(const unsigned char* p) {
    return p[0] | (std::uint32_t)p[1] << 8 | (std::uint32_t)p[2] << 16 | (std::uint32_t)p[3] << 24;
}

// BGZF members carry their own size in a "BC" field of the header; a member
// whose field gives another size than its own is not BGZF, and the BGZF
// reader, which trusts the field, must not take it for sound.
bool bgzfSizeAgrees(const unsigned char* b, std::size_t at, std::size_t xlenAt, std::size_t xlen,
                    std::size_t end) {
    for (std::size_t p = xlenAt; p + 4 <= xlenAt + xlen;) {
        const std::size_t slen = b[p + 2] | b[p + 3] << 8;
        if (b[p] == 'B' && b[p + 1] == 'C' && slen == 2 && p + 6 <= xlenAt + xlen)
            return (std::size_t)(b[p + 4] | b[p + 5] << 8) + 1 == end - at;
        p += 4 + slen;
    }
    return true;
}

// gzip members one after another, each of them whole, up to the last byte.
// The header is walked by its layout (magic, method 8, the optional fields
// its flags announce) and checked as zlib checks it (no reserved flag bits,
// the header CRC where there is one), and so are the trailer's CRC-32 and
// length (modulo 2^32).
decoded gunzip(const std::string& in) {
    decoded d;
    const unsigned char* b = (const unsigned char*)in.data();
    const std::size_t n = in.size();
    std::size_t at = 0;
    while (true) {
        if (n - at < 10 || b[at] != 0x1f || b[at + 1] != 0x8b || b[at + 2] != 8) return d;
        const int flags = b[at + 3];
        std::size_t p = at + 10, xlenAt = 0, xlen = 0;
        if (flags & 4) {
            if (n - p < 2) return d;
            xlen = b[p] | b[p + 1] << 8;
            p += 2;
            if (n - p < xlen) return d;
            xlenAt = p;
            p += xlen;
        }
        for (int f : {8, 16})
            if (flags & f) {
                while (p < n && b[p]) p++;
                if (p == n) return d;
                p++;
            }
        if (flags & 0xe0) return d;  // reserved bits: zlib refuses the member
        if (flags & 2) {
            if (n - p < 2) return d;
            const uLong hcrc = crc32(crc32(0, nullptr, 0), b + at, (uInt)(p - at));
            if ((b[p] | b[p + 1] << 8) != (hcrc & 0xffff)) return d;
            p += 2;
        }
        z_stream z{};
        if (inflateInit2(&z, -15) != Z_OK) std::abort();
        z.next_in = (Bytef*)b + p;
        z.avail_in = (uInt)(n - p);
        std::string member;
        char buf[1 << 14];
        int rc;
        do {
            z.next_out = (Bytef*)buf;
            z.avail_out = sizeof buf;
            rc = inflate(&z, Z_NO_FLUSH);
            member.append(buf, sizeof buf - z.avail_out);
        } while (rc == Z_OK && z.avail_out == 0 && d.text.size() + member.size() <= kMaxText);
        p = n - z.avail_in;
        inflateEnd(&z);
        d.text += member;
        if (d.text.size() > kMaxText) d.tooBig = true;
        if (rc != Z_STREAM_END || n - p < 8) return d;
        const uLong crc = crc32(crc32(0, nullptr, 0), (const Bytef*)member.data(), (uInt)member.size());
        if (le32(b + p) != (std::uint32_t)crc || le32(b + p + 4) != (std::uint32_t)member.size()) return d;
        if (xlen && !bgzfSizeAgrees(b, at, xlenAt, xlen, p + 8)) return d;
        at = p + 8;
        if (at == n) {
            d.complete = true;
            return d;
        }
    }
}

// libbzip2 hands out the text of a block before it finds the block broken,
// and how much of it depends on the room it is given: with one byte of room
// at a time it gives all it can, the longest start that a reader may see.
decoded bunzip2(const std::string& in, std::size_t room = 1 << 14) {
    decoded d;
    bz_stream z{};
    if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) std::abort();
    z.next_in = (char*)in.data();
    z.avail_in = (unsigned)in.size();
    char buf[1 << 14];
    while (true) {
        z.next_out = buf;
        z.avail_out = (unsigned)room;
        int rc = BZ2_bzDecompress(&z);
        d.text.append(buf, room - z.avail_out);
        if (d.text.size() > kMaxText) {
            d.tooBig = true;
            break;
        }
        if (rc == BZ_STREAM_END) {
            if (z.avail_in == 0) {
                d.complete = true;
                break;
            }
            char* next = z.next_in;
            unsigned left = z.avail_in;
            BZ2_bzDecompressEnd(&z);
            z = bz_stream{};
            if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) std::abort();
            z.next_in = next;
            z.avail_in = left;
            continue;
        }
        if (rc != BZ_OK) break;
        if (z.avail_in == 0 && z.avail_out != 0) break;  // cut short
    }
    BZ2_bzDecompressEnd(&z);
    return d;
}

// What htslib's own BCF reader makes of the bytes: the header and each
// record formatted as VCF text; complete when every record was read and the
// file ends in the end-of-file block.
decoded bcfText(const std::string& file) {
    decoded d;
    htsFile* f = hts_open(file.c_str(), "r");
    if (!f) return d;
    bcf_hdr_t* h = nullptr;
    bcf1_t* r = bcf_init();
    kstring_t s = KS_INITIALIZE;
    if (hts_get_format(f)->format == bcf && (h = bcf_hdr_read(f)) && bcf_hdr_format(h, 0, &s) == 0) {
        const bool eof = bgzf_compression(f->fp.bgzf) != bgzf || bgzf_check_EOF(f->fp.bgzf) == 1;
        int rc;
        while ((rc = bcf_read(f, h, r)) == 0 && !r->errcode && vcf_format(h, r, &s) == 0)
            if (s.l > kMaxText) break;
        d.complete = rc == -1 && eof;
        d.tooBig = s.l > kMaxText;
        d.text.assign(s.s ? s.s : "", s.l);
    }
    ks_free(&s);
    bcf_destroy(r);
    if (h) bcf_hdr_destroy(h);
    hts_close(f);
    return d;
}

// The first bytes that zlib decodes from the start of gzip data (the file's
// first 1024 bytes: BCF shows within them).
std::string gunzipStart(const std::string& in) {
    z_stream z{};
    if (inflateInit2(&z, 16 + 15) != Z_OK) std::abort();
    char out[4];
    z.next_in = (Bytef*)in.data();
    z.avail_in = (uInt)in.size();
    z.next_out = (Bytef*)out;
    z.avail_out = sizeof out;
    inflate(&z, Z_NO_FLUSH);
    const std::string got(out, sizeof out - z.avail_out);
    inflateEnd(&z);
    return got;
}

bool startsBcf(const std::string& s) { return s.compare(0, 4, std::string("BCF\2", 4)) == 0; }

// The text as the lines that std::getline delivered give it back, each with
// its newline.
std::string asLines(const std::string& text) {
    std::string s;
    for (const std::string& l : fuzz::lines(text)) s += l + "\n";
    return s;
}

// True when some gzip member header in the bytes has the BGZF layout that
// htslib keys on: extra field of 6 bytes holding "BC" with a 2-byte size.
bool bgzfShaped(const std::string& in) {
    const unsigned char* b = (const unsigned char*)in.data();
    for (std::size_t p = 0; p + 18 <= in.size(); p++)
        if (b[p] == 0x1f && b[p + 1] == 0x8b && b[p + 2] == 8 && (b[p + 3] & 4) && b[p + 10] == 6 && !b[p + 11] &&
            b[p + 12] == 'B' && b[p + 13] == 'C' && b[p + 14] == 2 && !b[p + 15])
            return true;
    return false;
}

bool startOf(const std::string& part, const std::string& whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

void check(const std::string& file, const std::string& bytes, const decoded& want, const futils::worker_threads& threads,
           bool bz = false, bool gz = false) {
    if (want.tooBig) return;
    fuzz::put(file, bytes);
    std::string got;
    bool damaged;
    {
        ifile f(file, &threads);
        FUZZ_CHECK(f.name() == file);
        std::string line;
        while (std::getline(f, line)) got += line + "\n";
        damaged = f.damaged();
        f.close();
    }
    std::remove(file.c_str());
    if (bytes.empty()) {
        FUZZ_CHECK(got.empty() && !damaged);
        return;
    }
    // htslib reads a BGZF block by the size in its header and passes over
    // header flags that zlib honours (reserved bits, a header CRC), so it can
    // decode blocks that zlib refuses. Where such blocks are, what it reads
    // may go on past the point where zlib stops, but must agree with zlib up
    // to there.
    if (gz && bgzfShaped(bytes)) {
        const std::string zlibLines = asLines(want.text);
        FUZZ_CHECK(startOf(zlibLines, got) || (damaged && startOf(got, want.text)));
        return;
    }
    if (want.complete) {
        FUZZ_CHECK(!damaged);
        FUZZ_CHECK(got == asLines(want.text));
        return;
    }
    FUZZ_CHECK(damaged);
    // Only whole lines before the damage: never a piece of a line as if it
    // were the last one.
    FUZZ_CHECK(startOf(got, want.text) || (bz && startOf(got, bunzip2(bytes, 1).text)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    hts_set_log_level(HTS_LOG_OFF);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(bytes), size);
    decoded want;
    bool bz = false, gz = false;
    if (in.compare(0, 2, "\x1f\x8b") == 0 && startsBcf(gunzipStart(in.substr(0, 1024)))) {
        const std::string ref = fuzz::scratch("ref");
        fuzz::put(ref, in);
        want = bcfText(ref);
        std::remove(ref.c_str());
    } else if (in.compare(0, 2, "\x1f\x8b") == 0) {
        want = gunzip(in);
        gz = true;
    } else if (in.size() >= 5 && startsBcf(in)) {
        const std::string ref = fuzz::scratch("ref");
        fuzz::put(ref, in);
        want = bcfText(ref);
        std::remove(ref.c_str());
    } else if (in.size() >= 10 && in.compare(0, 3, "BZh") == 0 &&
               (in.compare(4, 6, "\x31\x41\x59\x26\x53\x59") == 0 ||
                in.compare(4, 6, "\x17\x72\x45\x38\x50\x90") == 0)) {
        want = bunzip2(in);
        bz = true;
    } else {
        want.text = in;
        want.complete = true;
    }
    for (int count : {1, 2}) {
        const futils::worker_threads threads(count);
        for (const char* name : {"in.gz", "in.bcf", "in.bz2", "in.txt"})
            check(fuzz::scratch(name), in, want, threads, bz, gz);
    }
    return 0;
}
