// The join of VCF and BCF parts and their CSI indexes (see part_join.h).

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "io/bgzf_blocks.h"
#include "io/hts_devices.h"
#include "io/streams.h"
#include "write/csi_index.h"
#include "write/part_file.h"
#include "write/part_join.h"

namespace {

// A line that records which program wrote the file and how it was called.
bool provenanceLine(const std::string& line) {
    const std::size_t eq = line.find('=');
    if (line.compare(0, 2, "##") != 0 || eq == std::string::npos) return false;
    const std::string key = line.substr(2, eq - 2);
    return key == "source" || (key.size() > 7 && key.compare(key.size() - 7, 7, "Command") == 0);
}

// Where the part's own provenance lines begin: the writers put their two
// last before the #CHROM line; lines of the same keys before them come
// from the chunks' headers and are the data's own.
std::size_t provenanceStart(const std::vector<std::string>& lines) {
    std::size_t at = lines.empty() ? 0 : lines.size() - 1;
    while (at > 0 && lines.size() - 1 - at < 2 && provenanceLine(lines[at - 1])) at--;
    return at;
}

std::vector<std::string> withoutProvenance(const std::vector<std::string>& lines) {
    std::vector<std::string> kept(lines.begin(), lines.begin() + (std::ptrdiff_t)provenanceStart(lines));
    if (!lines.empty()) kept.push_back(lines.back());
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
            std::string all(getLittleEndian(start + 5, 4), '\0');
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

// The parts, read, and the one whose header the joined file takes (the
// first with records, else the first); a fault unless the other parts with
// records have the same header but for its provenance.
fault readParts(const std::vector<std::string>& parts, char kind, std::vector<vcf_part>& read, std::size_t& model) {
    read = std::vector<vcf_part>(parts.size());
    model = 0;
    for (std::size_t k = 0; k < parts.size(); k++) {
        if (fault f = read[k].read(parts[k], kind)) return f;
        if (read[k].hasRecords && !read[model].hasRecords) model = k;
    }
    const std::vector<std::string> common = withoutProvenance(read[model].header);
    for (const vcf_part& p : read)
        if (p.hasRecords && (p.magic != read[model].magic || withoutProvenance(p.header) != common))
            return partFault(p.name, "its header differs from that of [" + read[model].name + "]");
    return fault();
}

// The joined file's header as its bytes: model's, with this run's
// provenance where the part had its own.
bool joinedHeader(const vcf_part& model, const std::vector<std::string>& provenance, char kind, std::string& header) {
    std::vector<std::string> lines = withoutProvenance(model.header);
    const std::size_t place = provenanceStart(model.header);
    lines.insert(lines.begin() + (std::ptrdiff_t)place, provenance.begin(), provenance.end());
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    header.clear();
    if (kind == 'v') {
        header = text;
        return true;
    }
    if (kind == 'z') return appendBgzf(text, header);
    text += '\0';
    std::string raw = model.magic;
    putLittleEndian(raw, text.size(), 4);
    return appendBgzf(raw + text, header);
}

// The header, then every part's records; with indexes, where each part's
// records are in the joined file (described).
fault writeRecords(const std::vector<vcf_part>& read, std::size_t model, const std::string& header,
                   const std::vector<csi_index>& indexes, const std::vector<std::string>& indexParts, ofile& out,
                   std::vector<indexed_part>& described) {
    if (fault f = out.writeBytes(header)) return f;
    for (std::size_t k = 0; k < read.size(); k++) {
        const vcf_part& p = read[k];
        if (!p.hasRecords) continue;
        if (!indexes.empty()) {
            const csi_index& index = indexes[k];
            if (index.minShift != indexes[model].minShift || index.aux != indexes[model].aux)
                return partFault(indexParts[k], "it differs in layout from [" + indexParts[model] + "]");
            described.push_back({&index, (std::int64_t)out.bytesWritten() - p.records, p.records, {}});
            if (fault f = findReach(p, indexParts[k], described.back())) return f;
        }
        if (fault f = out.copyBytes(p.fd, p.records, p.end - p.records)) return f;
    }
    return indexes.empty() ? fault() : out.writeBytes((const char*)kBgzfEndBlock, sizeof kBgzfEndBlock);
}

// The joined file's index, merged from the parts'.
fault writeIndex(const std::vector<csi_index>& indexes, std::size_t model, std::vector<indexed_part>& described,
                 ofile& indexOut) {
    // With no records, the first part's index of no records, moved nowhere.
    if (described.empty()) described.push_back({&indexes[model], 0, 0, std::vector<std::uint64_t>(indexes[model].refs.size())});
    std::string index;
    if (!appendBgzf(mergeIndexes(described).bytes(), index)) return outputFault(indexOut.name());
    index.append((const char*)kBgzfEndBlock, sizeof kBgzfEndBlock);
    return indexOut.writeBytes(index);
}

}  // namespace

fault joinVcfParts(const std::string& name, const std::vector<std::string>& parts,
                   const std::vector<std::string>& indexParts, const std::vector<std::string>& provenance) {
    const char kind = futils::vcfOutputKind(name);
    if (fault f = checkParts(name, parts, kind == 'v' ? nullptr : &indexParts)) return f;
    if (kind == 'v' && !indexParts.empty()) return fault("Cannot write file [" + name + "]: VCF text has no index");
    std::vector<vcf_part> read;
    std::size_t model;
    if (fault f = readParts(parts, kind, read, model)) return f;
    std::string header;
    if (!joinedHeader(read[model], provenance, kind, header)) return outputFault(name);
    std::vector<csi_index> indexes(kind == 'v' ? 0 : parts.size());
    for (std::size_t k = 0; k < indexes.size(); k++) {
        if (fault f = indexes[k].read(indexParts[k])) return f;
        if (!describes(indexes[k], read[k])) return partFault(indexParts[k], "it is not the index of [" + parts[k] + "]");
    }

    ofile out, indexOut;
    std::vector<indexed_part> described;
    fault failed = out.openBytes(name);
    if (!failed) failed = writeRecords(read, model, header, indexes, indexParts, out, described);
    if (!failed && kind != 'v') failed = indexOut.openBytes(futils::vcfIndexName(name), true);
    if (!failed && kind != 'v') failed = writeIndex(indexes, model, described, indexOut);
    if (failed) {
        out.discard();
        indexOut.discard();
        return failed;
    }
    return kind == 'v' ? out.close() : closeBoth(out, indexOut);
}
