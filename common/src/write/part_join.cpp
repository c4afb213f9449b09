#include "write/part_join.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include "io/bgzf_blocks.h"
#include "io/hts_devices.h"
#include "io/streams.h"
#include "io/temporary_output.h"
#include "write/bgen_index.h"

namespace {

const std::size_t kFirstBytes = bgen_index::kFirstBytes;

fault openFault(const std::string& file) { return fault("Cannot open file [" + file + "]"); }
fault partFault(const std::string& file, const std::string& why) {
    return fault("Cannot join file [" + file + "]: " + why);
}
fault damagedFault(const std::string& file, bool cutShort) {
    return fault("Damaged compressed file [" + file + "]" +
                 (cutShort ? ": it ends without the end-of-file block: cut short?" : ""));
}

// Little-endian integers of the formats, whatever the host's byte order.
void putInt(std::string& out, std::uint64_t v, int bytes) {
    for (int b = 0; b < bytes; b++) out += (char)(v >> (8 * b));
}
std::uint64_t getInt(const char* p, int bytes) {
    std::uint64_t v = 0;
    for (int b = 0; b < bytes; b++) v |= (std::uint64_t)(unsigned char)p[b] << (8 * b);
    return v;
}

// Appends text to out as BGZF blocks (without the end-of-file block), at
// the level of the run's other BGZF outputs.
bool appendBgzf(const std::string& text, std::string& out) {
    for (std::size_t at = 0; at < text.size(); at += BGZF_BLOCK_SIZE) {
        const std::size_t old = out.size();
        std::size_t made = BGZF_MAX_BLOCK_SIZE;
        out.resize(old + made);
        if (bgzf_compress(&out[old], &made, text.data() + at, std::min<std::size_t>(BGZF_BLOCK_SIZE, text.size() - at),
                          ofile::kDefaultLevel) != 0)
            return false;
        out.resize(old + made);
    }
    return true;
}

// A part, open for reading.
struct part_file {
    std::string name;
    int fd = -1;
    std::int64_t size = 0;

    part_file() = default;
    part_file(const part_file&) = delete;
    part_file& operator=(const part_file&) = delete;
    ~part_file() {
        if (fd >= 0) ::close(fd);
    }
    fault open(const std::string& file) {
        name = file;
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return openFault(file);
        size = st.st_size;
        return fault();
    }
    // A BGZF part: whole, block after block, up to its end-of-file block,
    // which starts at end. text: the bytes it holds.
    fault walkBgzf(std::int64_t& end, std::uint64_t& text) const {
        unsigned char tail[sizeof kBgzfEndBlock];
        text = 0;
        end = size - (std::int64_t)sizeof tail;
        if (end < 0 || readAt(fd, end, tail, sizeof tail) != (long)sizeof tail ||
            std::memcmp(tail, kBgzfEndBlock, sizeof tail) != 0)
            return damagedFault(name, true);
        bgzf_blocks blocks(fd);
        std::int64_t address;
        std::uint32_t bytes;
        while (blocks.next(address, bytes)) text += bytes;
        return blocks.failed() ? damagedFault(name, false) : fault();
    }
    // A reader of the part's data (through a descriptor of its own, which
    // bgzf_close closes); nullptr when it cannot be had.
    BGZF* reader() const {
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        BGZF* in = copy < 0 ? nullptr : bgzf_dopen(copy, "r");
        if (!in && copy >= 0) ::close(copy);
        return in;
    }
    // Text, which ends with a line break (when it is not empty).
    fault checkLines() const {
        char last = '\n';
        if (size > 0 && readAt(fd, size - 1, &last, 1) != 1) return openFault(name);
        return last == '\n' ? fault() : partFault(name, "it does not end with a line break: cut short?");
    }
    // bzip2: empty, or its last stream ends with the end-of-stream marker
    // (48 bits, then the 32-bit check, then up to 7 bits that fill the last
    // byte).
    fault checkBzip2() const {
        if (size == 0) return fault();
        unsigned char tail[11];
        if (size < (std::int64_t)sizeof tail || readAt(fd, size - (std::int64_t)sizeof tail, tail, sizeof tail) != (long)sizeof tail)
            return partFault(name, "it is not bzip2 data");
        std::uint64_t head = 0;
        for (int k = 0; k < 8; k++) head = head << 8 | tail[k];
        for (int fill = 0; fill < 8; fill++)
            if ((head >> (8 + fill) & 0xffffffffffffULL) == 0x177245385090ULL) return fault();
        return partFault(name, "it does not end a bzip2 stream: cut short?");
    }
};

// The file being made, under its temporary name until the caller marks it
// ready.
class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file() { discard(); }

    fault begin(const std::string& name) {
        name_ = name;
        fd_ = out_.begin(name);
        if (fd_ < 0) {
            out_.discard();
            return outputFault(name);
        }
        return fault();
    }
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    const std::string& path() const { return out_.path(); }
    bool direct() const { return out_.direct(); }
    std::uint64_t written() const { return written_; }
    // The file's first bytes, for a BGEN index.
    const std::string& first() const { return first_; }

    bool write(const std::string& bytes) {
        keep(bytes.data(), bytes.size());
        return put(bytes.data(), bytes.size());
    }
    // n bytes of part from place at.
    bool copy(const part_file& part, std::int64_t at, std::int64_t n) {
        if (first_.size() < kFirstBytes && n > 0) {
            std::string head(std::min<std::size_t>((std::size_t)n, kFirstBytes - first_.size()), '\0');
            if (readAt(part.fd, at, &head[0], head.size()) != (long)head.size()) return false;
            keep(head.data(), head.size());
        }
        // In the kernel where it can (a copy without reading the data in,
        // even a shared extent on some file systems), else through a buffer.
        while (n > 0) {
            loff_t from = at;
            const ssize_t r = copy_file_range(part.fd, &from, fd_, nullptr, (std::size_t)std::min<std::int64_t>(n, 1 << 30), 0);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            at += r;
            n -= r;
            written_ += (std::uint64_t)r;
        }
        std::string buffer;
        while (n > 0) {
            buffer.resize((std::size_t)std::min<std::int64_t>(n, 1 << 20));
            const long got = readAt(part.fd, at, &buffer[0], buffer.size());
            if (got <= 0 || !put(buffer.data(), (std::size_t)got)) return false;
            at += got;
            n -= got;
        }
        return true;
    }
    // Completes the file; false when it could not be written.
    bool close() {
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return ok_ && closed;
    }
    void ready(bool index = false) { out_.ready(index); }
    void discard() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        out_.discard();
    }

private:
    temporary_output out_;
    std::string name_;
    int fd_ = -1;
    bool ok_ = true;
    std::uint64_t written_ = 0;
    std::string first_;

    void keep(const char* data, std::size_t n) {
        if (first_.size() < kFirstBytes) first_.append(data, std::min(n, kFirstBytes - first_.size()));
    }
    bool put(const char* data, std::size_t n) {
        while (ok_ && n > 0) {
            const ssize_t w = ::write(fd_, data, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok_ = false;
            else {
                data += w;
                n -= (std::size_t)w;
                written_ += (std::uint64_t)w;
            }
        }
        return ok_;
    }
};

// Both files complete: they take their names with the run's other outputs.
fault finishBoth(output_file& data, output_file& index) {
    if (!data.close()) return outputFault(data.name());
    if (!index.close()) return outputFault(index.name());
    data.ready();
    index.ready(true);
    return fault();
}

fault checkParts(const std::string& name, const std::vector<std::string>& parts,
                 const std::vector<std::string>* indexParts) {
    if (parts.empty()) return fault("Cannot write file [" + name + "]: it has no parts");
    if (indexParts && indexParts->size() != parts.size())
        return fault("Cannot write file [" + name + "]: " + std::to_string(parts.size()) + " parts but " +
                     std::to_string(indexParts->size()) + " indexes");
    return fault();
}

// ---------------------------------------------------------------- VCF

// A line that records which program wrote the file and how it was called.
bool provenanceLine(const std::string& line) {
    const std::size_t eq = line.find('=');
    if (line.compare(0, 2, "##") != 0 || eq == std::string::npos) return false;
    const std::string key = line.substr(2, eq - 2);
    return key == "source" || (key.size() > 7 && key.compare(key.size() - 7, 7, "Command") == 0);
}

std::vector<std::string> withoutProvenance(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!provenanceLine(line)) kept.push_back(line);
    return kept;
}

// A VCF or BCF part: its header and where its records are.
struct vcf_part : part_file {
    std::string magic;                // BCF's first five bytes
    std::vector<std::string> header;  // its lines, without line breaks
    std::int64_t records = 0, end = 0;  // compressed offsets for BGZF, else bytes
    bool hasRecords = false;

    fault read(const std::string& file, char kind) {
        if (fault f = open(file)) return f;
        std::uint64_t text = (std::uint64_t)size;
        if (kind == 'v') {
            end = size;
            if (fault f = checkLines()) return f;
        } else if (fault f = walkBgzf(end, text)) {
            return f;
        }
        BGZF* in = reader();
        if (!in) return openFault(file);
        const fault f = readHeader(in, kind, text);
        bgzf_close(in);
        return f;
    }

private:
    fault readHeader(BGZF* in, char kind, std::uint64_t text) {
        const bool compressed = bgzf_compression(in) == bgzf;
        if (compressed != (kind != 'v')) return partFault(name, kind == 'v' ? "it is not VCF text" : "it is not BGZF");
        if (kind == 'b') {
            char start[9];
            if (bgzf_read(in, start, sizeof start) != (ssize_t)sizeof start || std::memcmp(start, "BCF\2", 4) != 0)
                return partFault(name, "it is not BCF");
            magic.assign(start, 5);
            std::string all(getInt(start + 5, 4), '\0');
            if ((std::uint64_t)all.size() > text || bgzf_read(in, &all[0], all.size()) != (ssize_t)all.size())
                return partFault(name, "its header is cut short");
            while (!all.empty() && all.back() == '\0') all.pop_back();
            for (std::size_t at = 0; at < all.size();) {
                std::size_t nl = all.find('\n', at);
                if (nl == std::string::npos) nl = all.size();
                header.push_back(all.substr(at, nl - at));
                at = nl + 1;
            }
        } else {
            kstring_t line = KS_INITIALIZE;
            while (header.empty() || header.back().compare(0, 2, "##") == 0) {
                if (bgzf_getline(in, '\n', &line) < 0) break;
                header.emplace_back(line.s, line.l);
            }
            ks_free(&line);
        }
        if (header.empty() || header.back().compare(0, 6, "#CHROM") != 0)
            return partFault(name, "its header has no #CHROM line");
        // Text is read in blocks too, each from where the last one ended.
        const std::int64_t after = bgzf_tell(in);
        if (kind == 'v') {
            records = (after >> 16) + (after & 0xffff);
        } else {
            // Records that share a block with the header could only be
            // copied by compressing that block again; the writer never
            // makes them.
            if (after & 0xffff) return partFault(name, "its records do not start on a block of their own");
            records = after >> 16;
        }
        char c;
        const ssize_t more = bgzf_read(in, &c, 1);
        if (more < 0) return damagedFault(name, false);
        hasRecords = more > 0;
        return fault();
    }
};

// A CSI index, as htslib lays it out: bins of positions per reference,
// each with its chunks of virtual offsets and the loffset, the smallest
// virtual offset of a record that overlaps the bin's first 16 kb window (or
// one before it); per reference a pseudo-bin with the first and last
// virtual offsets and the counts of mapped and unmapped records.
struct csi_index {
    typedef std::pair<std::uint64_t, std::uint64_t> pair;
    struct bin {
        std::uint32_t id;
        std::uint64_t loff;
        std::vector<pair> chunks;
    };
    struct reference {
        std::vector<bin> bins;
        bool described = false;  // has the pseudo-bin
        pair span{0, 0}, counts{0, 0};
    };
    int minShift = 0, depth = 0;
    std::string aux;
    std::vector<reference> refs;
    std::uint64_t unplaced = 0;

    // The first bin of level l, and the pseudo-bin of a depth.
    static std::uint64_t firstBin(int l) { return ((1ULL << (3 * l)) - 1) / 7; }
    static std::uint32_t pseudoBin(int depth) { return (std::uint32_t)(firstBin(depth + 1) + 1); }
    static int level(std::uint32_t id) {
        int l = 0;
        while (firstBin(l + 1) <= id) l++;
        return l;
    }
    // Where the range of bin id starts, and the bits of its length.
    std::uint64_t begin(std::uint32_t id, int& bits) const {
        const int l = level(id);
        bits = minShift + 3 * (depth - l);
        return (id - firstBin(l)) << bits;
    }

    fault read(const std::string& file);
    std::string bytes() const;
};

fault csi_index::read(const std::string& file) {
    part_file part;
    if (fault f = part.open(file)) return f;
    std::int64_t end;
    std::uint64_t text;
    if (fault f = part.walkBgzf(end, text)) return f;
    BGZF* in = part.reader();
    if (!in) return openFault(file);
    std::string all(text, '\0');
    const bool whole = bgzf_read(in, &all[0], all.size()) == (ssize_t)all.size();
    bgzf_close(in);
    if (!whole) return damagedFault(file, false);

    std::size_t at = 0;
    bool ok = true;
    // The next integer; 0 once the bytes run out (and ok false).
    auto next = [&](int bytes) -> std::uint64_t {
        if (all.size() - at < (std::size_t)bytes) {
            ok = false;
            at = all.size();
            return 0;
        }
        at += (std::size_t)bytes;
        return getInt(all.data() + at - bytes, bytes);
    };
    // A count of items of at least each bytes that the rest can hold.
    auto count = [&](std::size_t each) -> std::size_t {
        const std::uint32_t n = (std::uint32_t)next(4);
        if (n > 0x7fffffffu || n > (all.size() - at) / each) ok = false;
        return ok ? n : 0;
    };
    if (all.compare(0, 4, "CSI\1", 4) != 0) return partFault(file, "it is not a CSI index");
    at = 4;
    minShift = (int)(std::int32_t)next(4);
    depth = (int)(std::int32_t)next(4);
    // Bin numbers are 32 bits: ten levels below the top at most.
    if (minShift < 1 || depth < 1 || depth > 10 || minShift + 3 * depth > 62) ok = false;
    const std::size_t auxBytes = count(1);
    if (ok) aux = all.substr(at, auxBytes);
    at += auxBytes;
    refs.resize(count(4));
    for (reference& ref : refs) {
        for (std::size_t n = count(16); ok && n > 0; n--) {
            bin b;
            b.id = (std::uint32_t)next(4);
            b.loff = next(8);
            b.chunks.resize(count(16));
            for (pair& c : b.chunks) {
                c.first = next(8);
                c.second = next(8);
            }
            if (b.id == pseudoBin(depth) && b.chunks.size() == 2 && !ref.described) {
                ref.described = true;
                ref.span = b.chunks[0];
                ref.counts = b.chunks[1];
            } else if (b.id < pseudoBin(depth) - 1) {
                if (!b.chunks.empty()) ref.bins.push_back(std::move(b));
            } else {
                ok = false;
            }
        }
    }
    if (ok && all.size() - at >= 8) unplaced = next(8);
    return ok && at == all.size() ? fault() : partFault(file, "it is not a CSI index");
}

std::string csi_index::bytes() const {
    std::string out = "CSI\1";
    putInt(out, (std::uint32_t)minShift, 4);
    putInt(out, (std::uint32_t)depth, 4);
    putInt(out, aux.size(), 4);
    out += aux;
    putInt(out, refs.size(), 4);
    for (const reference& ref : refs) {
        putInt(out, ref.bins.size() + (ref.described ? 1 : 0), 4);
        auto put = [&](std::uint32_t id, std::uint64_t loff, const std::vector<pair>& chunks) {
            putInt(out, id, 4);
            putInt(out, loff, 8);
            putInt(out, chunks.size(), 4);
            for (const pair& c : chunks) {
                putInt(out, c.first, 8);
                putInt(out, c.second, 8);
            }
        };
        for (const bin& b : ref.bins) put(b.id, b.loff, b.chunks);
        if (ref.described) put(pseudoBin(depth), 0, {ref.span, ref.counts});
    }
    putInt(out, unplaced, 8);
    return out;
}

// A part with records, as its index places them in the joined file.
struct indexed_part {
    const csi_index* index;
    std::int64_t shift;  // bytes that its blocks move
    std::int64_t start;  // where its records start in the part
    std::vector<std::uint64_t> reach;  // per reference: the furthest end of its records
};

// One part's bins of one reference, in the joined file's offsets and
// depth: what they tell of where its records are.
struct part_bins {
    typedef std::pair<std::uint64_t, std::uint64_t> pair;
    std::vector<pair> byEnd;    // (bin end, smallest chunk start of this bin or any ending later)
    std::vector<pair> byStart;  // (bin start, largest loffset of this bin or any starting earlier)
    std::uint64_t reach = 0;

    void finish() {
        std::sort(byEnd.begin(), byEnd.end());
        std::sort(byStart.begin(), byStart.end());
        for (std::size_t k = byEnd.size(); k-- > 1;) byEnd[k - 1].second = std::min(byEnd[k - 1].second, byEnd[k].second);
        for (std::size_t k = 1; k < byStart.size(); k++) byStart[k].second = std::max(byStart[k].second, byStart[k - 1].second);
    }
    // A virtual offset that no record of the part ending after position x
    // lies before; none (the largest offset) when none ends there (x at or
    // past its reach). Such a record lies in a bin that ends after x, at or
    // after that bin's first chunk start. And the part's records are in
    // position order, so the smallest offset of those overlapping a 16 kb
    // window never decreases along the chromosome: it is at least the
    // loffset of any bin that starts at or before x.
    std::uint64_t bound(std::uint64_t x) const {
        const auto e = std::upper_bound(byEnd.begin(), byEnd.end(), pair(x, std::numeric_limits<std::uint64_t>::max()));
        if (x >= reach || e == byEnd.end()) return std::numeric_limits<std::uint64_t>::max();
        const auto s = std::upper_bound(byStart.begin(), byStart.end(), pair(x, std::numeric_limits<std::uint64_t>::max()));
        return s == byStart.begin() ? e->second : std::max(e->second, std::prev(s)->second);
    }
};

// The index of the joined file from the parts' indexes: each part's
// offsets moved, bins that several parts have given every part's chunks in
// order. A query skips what lies before the loffset of a bin, which must
// then not pass a record that overlaps the bin's first window: one of an
// earlier part may reach into it (a long deletion), or lie in it without
// the bin being in that part's index. So the loffset is the least of its
// first part's and of what each earlier part's bins tell of its records
// that end after the bin's start.
csi_index mergeIndexes(const std::vector<indexed_part>& parts) {
    csi_index joined;
    joined.minShift = parts[0].index->minShift;
    joined.aux = parts[0].index->aux;
    for (const indexed_part& p : parts) {
        joined.depth = std::max(joined.depth, p.index->depth);
        joined.refs.resize(std::max(joined.refs.size(), p.index->refs.size()));
        joined.unplaced += p.index->unplaced;
    }
    for (std::size_t tid = 0; tid < joined.refs.size(); tid++) {
        struct merged {
            std::uint64_t loff;
            std::size_t firstPart;
            std::vector<csi_index::pair> chunks;
        };
        std::map<std::uint32_t, merged> bins;
        std::vector<part_bins> seen(parts.size());
        csi_index::reference& ref = joined.refs[tid];
        for (std::size_t k = 0; k < parts.size(); k++) {
            const csi_index& index = *parts[k].index;
            if (tid >= index.refs.size()) continue;
            const csi_index::reference& from = index.refs[tid];
            const std::uint64_t shift = (std::uint64_t)parts[k].shift << 16, start = (std::uint64_t)parts[k].start << 16;
            for (const csi_index::bin& b : from.bins) {
                // A shallower index's bins are the same ranges as the
                // joined one's bins as many levels further down.
                const int level = csi_index::level(b.id);
                const std::uint32_t id = (std::uint32_t)(csi_index::firstBin(level + joined.depth - index.depth) +
                                                         (b.id - csi_index::firstBin(level)));
                int bits;
                const std::uint64_t begin = joined.begin(id, bits);
                const std::uint64_t loff = std::max(b.loff, start) + shift;
                std::vector<csi_index::pair>& chunks = bins.emplace(id, merged{loff, k, {}}).first->second.chunks;
                std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
                for (const csi_index::pair& c : b.chunks) {
                    const csi_index::pair moved(c.first + shift, c.second + shift);
                    first = std::min(first, moved.first);
                    // Chunks that meet in one block are one, as htslib has them.
                    if (!chunks.empty() && chunks.back().second >> 16 >= moved.first >> 16)
                        chunks.back().second = std::max(chunks.back().second, moved.second);
                    else
                        chunks.push_back(moved);
                }
                seen[k].byEnd.emplace_back(begin + (1ULL << bits), first);
                seen[k].byStart.emplace_back(begin, loff);
            }
            if (from.described) {
                if (!ref.described) ref.span.first = from.span.first + shift;
                ref.described = true;
                ref.span.second = from.span.second + shift;
                ref.counts.first += from.counts.first;
                ref.counts.second += from.counts.second;
            }
            seen[k].reach = parts[k].reach[tid];
            seen[k].finish();
        }
        for (auto& b : bins) {
            int bits;
            const std::uint64_t begin = joined.begin(b.first, bits);
            for (std::size_t k = 0; k < b.second.firstPart; k++) b.second.loff = std::min(b.second.loff, seen[k].bound(begin));
            ref.bins.push_back({b.first, b.second.loff, std::move(b.second.chunks)});
        }
    }
    return joined;
}

// The furthest end of a part's records on each reference of its index,
// found through the index: those that end after the start of its last bin,
// which are few (its last records, and any long one before them).
fault findReach(const vcf_part& part, const std::string& indexFile, indexed_part& indexed) {
    const csi_index& index = *indexed.index;
    indexed.reach.assign(index.refs.size(), 0);
    quietHtslib();
    htsFile* fp = hts_open(part.name.c_str(), "r");
    bcf_hdr_t* hdr = fp ? bcf_hdr_read(fp) : nullptr;
    const bool binary = fp && hts_get_format(fp)->format == bcf;
    hts_idx_t* idx = hdr && binary ? bcf_index_load2(part.name.c_str(), indexFile.c_str()) : nullptr;
    tbx_t* tbx = hdr && !binary ? tbx_index_load2(part.name.c_str(), indexFile.c_str()) : nullptr;
    bcf1_t* rec = bcf_init();
    kstring_t line = KS_INITIALIZE;
    bool ok = (idx || tbx) && rec;
    for (std::size_t tid = 0; ok && tid < index.refs.size(); tid++) {
        if (index.refs[tid].bins.empty()) continue;
        std::uint64_t last = 0;
        int bits;
        for (const csi_index::bin& b : index.refs[tid].bins) last = std::max(last, index.begin(b.id, bits));
        hts_itr_t* itr = idx ? bcf_itr_queryi(idx, (int)tid, (hts_pos_t)last, HTS_POS_MAX)
                             : tbx_itr_queryi(tbx, (int)tid, (hts_pos_t)last, HTS_POS_MAX);
        int r = -2;
        while (itr && (r = idx ? bcf_itr_next(fp, itr, rec) : tbx_itr_next(fp, tbx, itr, &line)) >= 0) {
            if (tbx && vcf_parse(&line, hdr, rec) != 0) r = -2;
            if (r < 0) break;
            indexed.reach[tid] = std::max(indexed.reach[tid], (std::uint64_t)(rec->pos + rec->rlen));
        }
        // Records start in the last bin: one at least ends after its start.
        ok = r == -1 && indexed.reach[tid] > last;
        if (itr) hts_itr_destroy(itr);
    }
    ks_free(&line);
    if (rec) bcf_destroy(rec);
    if (idx) hts_idx_destroy(idx);
    if (tbx) tbx_destroy(tbx);
    if (hdr) bcf_hdr_destroy(hdr);
    if (fp) hts_close(fp);
    return ok ? fault() : partFault(part.name, "its records are not where its index [" + indexFile + "] has them");
}

// A part's index describes that part: its records from where they start to
// its end-of-file block, or none.
bool describes(const csi_index& index, const vcf_part& part) {
    std::uint64_t first = std::numeric_limits<std::uint64_t>::max(), last = 0;
    for (const csi_index::reference& ref : index.refs)
        if (ref.described) {
            first = std::min(first, ref.span.first);
            last = std::max(last, ref.span.second);
        }
    if (!part.hasRecords) return last == 0;
    return first == (std::uint64_t)part.records << 16 && last == (std::uint64_t)part.end << 16;
}

// ---------------------------------------------------------------- BGEN

struct bgen_part : part_file {
    std::string start;  // every byte before the first variant block
    std::uint32_t variants = 0;

    fault read(const std::string& file) {
        if (fault f = open(file)) return f;
        char offset[4];
        if (readAt(fd, 0, offset, 4) != 4) return partFault(name, "it is not BGEN");
        const std::uint64_t blocks = 4 + getInt(offset, 4);
        if ((std::int64_t)blocks > size || blocks < 24) return partFault(name, "its BGEN header is cut short");
        start.resize((std::size_t)blocks);
        if (readAt(fd, 0, &start[0], start.size()) != (long)start.size()) return openFault(name);
        const std::uint64_t headerLength = getInt(&start[4], 4);
        variants = (std::uint32_t)getInt(&start[8], 4);
        const std::string magic = start.substr(16, 4);
        if (headerLength < 20 || 4 + headerLength > blocks || (magic != "bgen" && magic != std::string(4, '\0')))
            return partFault(name, "its BGEN header is not valid");
        return fault();
    }
    // The start with its number of variants left out, which parts of one
    // file have in common.
    std::string common() const { return start.substr(0, 8) + start.substr(12); }
};

// Adds the rows of a part's index to index, their blocks moved by shift
// bytes; a fault unless they describe exactly the part's blocks.
fault copyBgenRows(const std::string& file, const bgen_part& part, std::int64_t shift, bgen_index& index) {
    part_file exists;
    if (fault f = exists.open(file)) return f;
    sqlite3* db = nullptr;
    sqlite3_stmt* rows = nullptr;
    fault failed;
    std::uint64_t count = 0, bytes = 0;
    const std::uint64_t first = part.start.size(), end = (std::uint64_t)part.size;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "SELECT chromosome, position, rsid, allele1, allele2, file_start_position, size_in_bytes "
                           "FROM Variant",
                           -1, &rows, nullptr) != SQLITE_OK) {
        failed = partFault(file, "it is not a BGEN index");
    }
    auto text = [&](int column) {
        const unsigned char* t = sqlite3_column_text(rows, column);
        return t ? std::string((const char*)t, (std::size_t)sqlite3_column_bytes(rows, column)) : std::string();
    };
    int step = SQLITE_DONE;
    while (!failed && (step = sqlite3_step(rows)) == SQLITE_ROW) {
        const std::int64_t at = sqlite3_column_int64(rows, 5), size = sqlite3_column_int64(rows, 6);
        if (at < (std::int64_t)first || size <= 0 || (std::uint64_t)(at + size) > end) break;
        count++;
        bytes += (std::uint64_t)size;
        failed = index.add(text(0), (std::uint32_t)sqlite3_column_int64(rows, 1), text(2), text(3), text(4),
                           (std::uint64_t)(at + shift), (std::uint64_t)size);
    }
    if (!failed && (step != SQLITE_DONE || count != part.variants || bytes != end - first))
        failed = partFault(file, "it is not the index of [" + part.name + "]");
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return failed;
}

}  // namespace

fault joinTextParts(const std::string& name, const std::vector<std::string>& parts) {
    if (fault f = checkParts(name, parts, nullptr)) return f;
    const bool bgzfText = futils::bgzfOutputName(name), bzip2 = futils::extensionFile(name) == "bz2";
    output_file out;
    if (fault f = out.begin(name)) return f;
    for (const std::string& file : parts) {
        part_file part;
        if (fault f = part.open(file)) return f;
        std::int64_t end = part.size;
        std::uint64_t text;
        if (fault f = bgzfText ? part.walkBgzf(end, text) : bzip2 ? part.checkBzip2() : part.checkLines()) return f;
        if (!out.copy(part, 0, end)) return outputFault(name);
    }
    if (bgzfText && !out.write(std::string((const char*)kBgzfEndBlock, sizeof kBgzfEndBlock))) return outputFault(name);
    if (!out.close()) return outputFault(name);
    out.ready();
    return fault();
}

fault joinVcfParts(const std::string& name, const std::vector<std::string>& parts,
                   const std::vector<std::string>& indexParts, const std::vector<std::string>& provenance) {
    const char kind = futils::vcfOutputKind(name);
    if (fault f = checkParts(name, parts, kind == 'v' ? nullptr : &indexParts)) return f;
    if (kind == 'v' && !indexParts.empty()) return fault("Cannot write file [" + name + "]: VCF text has no index");
    std::vector<vcf_part> read(parts.size());
    std::size_t model = 0;  // the part whose header the joined file takes
    for (std::size_t k = 0; k < parts.size(); k++) {
        if (fault f = read[k].read(parts[k], kind)) return f;
        if (read[k].hasRecords && !read[model].hasRecords) model = k;
    }
    const std::vector<std::string> common = withoutProvenance(read[model].header);
    for (const vcf_part& p : read)
        if (p.hasRecords && (p.magic != read[model].magic || withoutProvenance(p.header) != common))
            return partFault(p.name, "its header differs from that of [" + read[model].name + "]");

    // The header with this run's provenance where the part had its own.
    std::vector<std::string> lines = read[model].header;
    auto at = std::find_if(lines.begin(), lines.end(), provenanceLine);
    const std::size_t place = at == lines.end() ? lines.size() - 1 : (std::size_t)(at - lines.begin());
    lines.erase(std::remove_if(lines.begin(), lines.end(), provenanceLine), lines.end());
    lines.insert(lines.begin() + (std::ptrdiff_t)place, provenance.begin(), provenance.end());
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    std::string header;
    if (kind == 'b') {
        text += '\0';
        std::string raw = read[model].magic;
        putInt(raw, text.size(), 4);
        if (!appendBgzf(raw + text, header)) return outputFault(name);
    } else if (kind == 'z') {
        if (!appendBgzf(text, header)) return outputFault(name);
    } else {
        header = text;
    }

    std::vector<csi_index> indexes(kind == 'v' ? 0 : parts.size());
    for (std::size_t k = 0; k < indexes.size(); k++) {
        if (fault f = indexes[k].read(indexParts[k])) return f;
        if (!describes(indexes[k], read[k])) return partFault(indexParts[k], "it is not the index of [" + parts[k] + "]");
    }

    output_file out;
    if (fault f = out.begin(name)) return f;
    if (!out.write(header)) return outputFault(name);
    std::vector<indexed_part> described;
    for (std::size_t k = 0; k < parts.size(); k++) {
        const vcf_part& p = read[k];
        if (!p.hasRecords) continue;
        if (!indexes.empty()) {
            const csi_index& index = indexes[k];
            if (index.minShift != indexes[model].minShift || index.aux != indexes[model].aux)
                return partFault(indexParts[k], "it differs in layout from [" + indexParts[model] + "]");
            described.push_back({&index, (std::int64_t)out.written() - p.records, p.records, {}});
            if (fault f = findReach(p, indexParts[k], described.back())) return f;
        }
        if (!out.copy(p, p.records, p.end - p.records)) return outputFault(name);
    }
    if (kind == 'v') {
        if (!out.close()) return outputFault(name);
        out.ready();
        return fault();
    }
    if (!out.write(std::string((const char*)kBgzfEndBlock, sizeof kBgzfEndBlock))) return outputFault(name);

    // With no records, the first part's index of no records, moved nowhere.
    if (described.empty()) described.push_back({&indexes[model], 0, 0, std::vector<std::uint64_t>(indexes[model].refs.size())});
    std::string index;
    if (!appendBgzf(mergeIndexes(described).bytes(), index)) return outputFault(futils::vcfIndexName(name));
    index.append((const char*)kBgzfEndBlock, sizeof kBgzfEndBlock);
    output_file indexOut;
    if (fault f = indexOut.begin(futils::vcfIndexName(name))) return f;
    if (!indexOut.write(index)) return outputFault(indexOut.name());
    return finishBoth(out, indexOut);
}

fault joinBgenParts(const std::string& name, const std::vector<std::string>& parts,
                    const std::vector<std::string>& indexParts) {
    if (fault f = checkParts(name, parts, &indexParts)) return f;
    std::vector<bgen_part> read(parts.size());
    std::uint64_t variants = 0;
    for (std::size_t k = 0; k < parts.size(); k++) {
        if (fault f = read[k].read(parts[k])) return f;
        if (read[k].common() != read[0].common())
            return partFault(parts[k], "its BGEN header differs from that of [" + parts[0] + "]");
        variants += read[k].variants;
    }
    if (variants > 0xffffffffULL) return fault("Cannot write file [" + name + "]: more variants than BGEN can hold");
    std::string start = read[0].start;
    for (int b = 0; b < 4; b++) start[8 + b] = (char)(variants >> (8 * b));

    output_file out, indexOut;
    if (fault f = out.begin(name)) return f;
    const std::string indexName = name + ".bgi";
    if (fault f = indexOut.begin(indexName)) return f;
    bgen_index index;
    if (index.open(indexOut.direct() ? indexName : temporary_output::descriptorPath(indexOut.fd(), indexOut.path())))
        return outputFault(indexName);
    if (!out.write(start)) return outputFault(name);
    for (std::size_t k = 0; k < parts.size(); k++) {
        const bgen_part& p = read[k];
        const std::int64_t from = (std::int64_t)p.start.size();
        if (fault f = copyBgenRows(indexParts[k], p, (std::int64_t)out.written() - from, index)) return f;
        if (!out.copy(p, from, p.size - from)) return outputFault(name);
    }
    // The index describes the file as it is now; the rename keeps it so.
    struct stat st;
    if (fstat(out.fd(), &st) != 0) return outputFault(name);
    if (index.finish(name, out.written(), (std::int64_t)st.st_mtime, out.first())) return outputFault(indexName);
    return finishBoth(out, indexOut);
}
