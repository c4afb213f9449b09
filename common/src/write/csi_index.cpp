#include "write/csi_index.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>

#include "write/part_file.h"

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
        return getLittleEndian(all.data() + at - bytes, bytes);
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
    putLittleEndian(out, (std::uint32_t)minShift, 4);
    putLittleEndian(out, (std::uint32_t)depth, 4);
    putLittleEndian(out, aux.size(), 4);
    out += aux;
    putLittleEndian(out, refs.size(), 4);
    for (const reference& ref : refs) {
        putLittleEndian(out, ref.bins.size() + (ref.described ? 1 : 0), 4);
        auto put = [&](std::uint32_t id, std::uint64_t loff, const std::vector<pair>& chunks) {
            putLittleEndian(out, id, 4);
            putLittleEndian(out, loff, 8);
            putLittleEndian(out, chunks.size(), 4);
            for (const pair& c : chunks) {
                putLittleEndian(out, c.first, 8);
                putLittleEndian(out, c.second, 8);
            }
        };
        for (const bin& b : ref.bins) put(b.id, b.loff, b.chunks);
        if (ref.described) put(pseudoBin(depth), 0, {ref.span, ref.counts});
    }
    putLittleEndian(out, unplaced, 8);
    return out;
}

namespace {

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

}  // namespace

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
