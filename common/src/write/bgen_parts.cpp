// The join of BGEN parts and their indexes (see part_join.h).

#include <algorithm>

#include "io/bgzf_blocks.h"
#include "io/streams.h"
#include "write/bgen_format.h"
#include "write/bgen_index.h"
#include "write/part_file.h"
#include "write/part_join.h"

namespace {

// A part opened for the join. start and variants hold only after read has succeeded, and
// firstBytes and writeJoined use fd again to take the blocks.
struct bgen_part : part_file {
    std::string start;  // every byte before the first variant block
    std::uint32_t variants = 0;

    fault read(const std::string& file) {
        if (fault f = open(file)) return f;
        char offset[4];
        if (readAt(fd, 0, offset, 4) != 4) return partFault(name, "it is not BGEN");
        const std::uint64_t blocks = bgen::fileStartBytes(offset);
        // Checked before the resize, so that a damaged offset cannot ask for more memory than the
        // file has bytes. A start equal to the size passes: a part without variant blocks.
        if ((std::int64_t)blocks > size || blocks < bgen::kMinFileStart) return partFault(name, "its BGEN header is cut short");
        start.resize((std::size_t)blocks);
        if (readAt(fd, 0, &start[0], start.size()) != (long)start.size()) return openFault(name);
        if (!bgen::decodeFileStart(start, variants)) return partFault(name, "its BGEN header is not valid");
        return fault();
    }
};

// Adds the rows of a part's index to index, their blocks moved by shift
// bytes; a fault unless they describe exactly the part's blocks.
fault copyRows(const std::string& file, const bgen_part& part, std::int64_t shift, bgen_index& index) {
    part_file exists;
    if (fault f = exists.open(file)) return f;
    bgen_index_rows rows;
    if (rows.open(file)) return partFault(file, "it is not a BGEN index");
    std::uint64_t count = 0, bytes = 0;
    const std::uint64_t first = part.start.size(), end = (std::uint64_t)part.size;
    bgen_index_rows::row r;
    bool found = true, whole = true;
    while (whole) {
        whole = !rows.next(found, r);
        if (!whole || !found) break;
        if (r.offset < (std::int64_t)first || r.size <= 0 || (std::uint64_t)(r.offset + r.size) > end) {
            whole = false;
            break;
        }
        count++;
        bytes += (std::uint64_t)r.size;
        if (fault f = index.add(r.chromosome, r.position, r.rsid, r.allele1, r.allele2, (std::uint64_t)(r.offset + shift),
                                (std::uint64_t)r.size))
            return f;
    }
    // Rows within range are not enough: their number must match the part's header and their sizes
    // must add up to the bytes of its blocks. With a start of 100 bytes, a file of 400 and 3
    // variants, three rows totalling 300 bytes pass and two rows do not.
    if (!whole || count != part.variants || bytes != end - first)
        return partFault(file, "it is not the index of [" + part.name + "]");
    return fault();
}

// The file's first bytes, as its index keeps them: the start, then those of
// the parts' blocks.
fault firstBytes(const std::string& start, const std::vector<bgen_part>& parts, std::string& first) {
    first = start.substr(0, bgen_index::kFirstBytes);
    for (const bgen_part& p : parts) {
        if (first.size() == bgen_index::kFirstBytes) break;
        const std::int64_t from = (std::int64_t)p.start.size();
        // Takes what is still lacking or all that the part has, whichever is less. After a start
        // of 600 bytes, 400 are lacking; a part with 250 bytes of blocks gives them all and the
        // next one at most 150.
        std::string head((std::size_t)std::min<std::int64_t>(p.size - from, (std::int64_t)(bgen_index::kFirstBytes - first.size())), '\0');
        if (readAt(p.fd, from, &head[0], head.size()) != (long)head.size()) return openFault(p.name);
        first += head;
    }
    return fault();
}

fault writeJoined(const std::string& name, const std::vector<bgen_part>& read, const std::vector<std::string>& indexParts,
                  const std::string& start, ofile& out, ofile& indexOut) {
    const std::string indexName = name + ".bgi";
    if (fault f = out.openBytes(name)) return f;
    if (fault f = indexOut.openBytes(indexName, true)) return f;
    bgen_index index;
    if (index.open(indexOut.reopenPath())) return outputFault(indexName);
    if (fault f = out.writeBytes(start)) return f;
    for (std::size_t k = 0; k < read.size(); k++) {
        const bgen_part& p = read[k];
        const std::int64_t from = (std::int64_t)p.start.size();
        // The rows go before the blocks because bytesWritten is then the place where this part's
        // first block will land. With 2500 bytes written and a start of 500 the shift is 2000, so
        // a row at 500 moves to 2500.
        if (fault f = copyRows(indexParts[k], p, (std::int64_t)out.bytesWritten() - from, index)) return f;
        if (fault f = out.copyBytes(p.fd, from, p.size - from)) return f;
    }
    // The index describes the file as it is now; the rename keeps it so.
    std::string first;
    if (fault f = firstBytes(start, read, first)) return f;
    std::int64_t modified;
    // Asked after the last block, since a later write would change the time that the index keeps.
    if (fault f = out.lastWriteTime(modified)) return f;
    if (index.finish(name, out.bytesWritten(), modified, first)) return outputFault(indexName);
    return fault();
}

}  // namespace

fault joinBgenParts(const std::string& name, const std::vector<std::string>& parts,
                    const std::vector<std::string>& indexParts) {
    if (fault f = checkParts(name, parts, &indexParts)) return f;
    std::vector<bgen_part> read(parts.size());
    std::uint64_t variants = 0;
    for (std::size_t k = 0; k < parts.size(); k++) {
        if (fault f = read[k].read(parts[k])) return f;
        // Parts may differ in their variant count alone; the joined file takes the rest of its
        // start from the first part.
        if (bgen::withoutVariants(read[k].start) != bgen::withoutVariants(read[0].start))
            return partFault(parts[k], "its BGEN header differs from that of [" + parts[0] + "]");
        variants += read[k].variants;
    }
    // The sum is kept in 64 bits so that it cannot wrap before this test; the count given to
    // setVariants has 32.
    if (variants > 0xffffffffULL) return fault("Cannot write file [" + name + "]: more variants than BGEN can hold");
    std::string start = read[0].start;
    bgen::setVariants(start, (std::uint32_t)variants);

    ofile out, indexOut;
    // The index inside writeJoined is closed by its destructor on an early return, before both
    // files are dropped here.
    if (fault f = writeJoined(name, read, indexParts, start, out, indexOut)) {
        out.discard();
        indexOut.discard();
        return f;
    }
    return closeBoth(out, indexOut);
}
