#include "io/vcf_index.h"

#include <algorithm>

#include <htslib/hts.h>
#include <htslib/tbx.h>

#include "io/bgzf_blocks.h"
#include "io/spill_file.h"

namespace {

// Entries held in memory before they go to the spill storage.
const std::size_t kPiece = 1 << 14;
// The smallest bin of the index, 16 KiB, as bcftools and htslib write it.
const int kMinShift = 14;

// Virtual offsets (block address << 16 | place in the block's text) of
// places in the uncompressed stream, asked for in increasing order.
class offset_finder {
public:
    explicit offset_finder(int fd) : blocks_(fd, "") { step(); }

    std::uint64_t at(std::uint64_t place) {
        // A place at the end of a block's text is given as the start of the
        // next block's, as htslib gives it.
        while (more_ && place >= start_ + size_) {
            const bool text = size_ > 0;
            start_ += size_;
            step();
            if (text) dataEnd_ = more_ ? (std::uint64_t)address_ : (std::uint64_t)blocks_.position();
        }
        if (more_) return (std::uint64_t)address_ << 16 | (place - start_);
        // The end of the text: where the end-of-file block starts.
        return dataEnd_ << 16;
    }
    // Whether the walk met anything that is not a BGZF block.
    bool failed() const { return (bool)failed_; }

private:
    bgzf_blocks blocks_;
    fault failed_;
    bool more_ = false;
    std::int64_t address_ = 0;
    std::uint32_t size_ = 0;
    std::uint64_t start_ = 0;    // of the current block's text in the stream
    std::uint64_t dataEnd_ = 0;  // address after the last block that holds text

    void step() {
        if (!failed_) failed_ = blocks_.next(more_, address_, size_);
        if (failed_) more_ = false;
    }
};

}  // namespace

vcf_index::vcf_index(bool bcf) : bcf_(bcf) { entries_.reserve(kPiece); }

bool vcf_index::add(int rid, std::int64_t beg, std::int64_t end, std::size_t bytes) {
    entries_.push_back({rid, (std::uint32_t)bytes, beg, end});
    bytes_ += bytes;
    maxEnd_ = std::max(maxEnd_, end);
    return entries_.size() < kPiece || store();
}

bool vcf_index::store() {
    if (entries_.empty()) return !failed_;
    std::int64_t at = 0;
    if (spill::append(entries_.data(), entries_.size() * sizeof(entry), at)) failed_ = true;
    else pieces_.push_back({at, entries_.size()});
    entries_.clear();
    return !failed_;
}

bool vcf_index::save(int fd, const bcf_hdr_t* hdr, const char* indexPath) {
    if (failed_ || fd < 0) return false;
    hts_idx_t* idx = nullptr;
    bool ok = false;
    do {
        // The text of the whole file, of which the records are the end.
        std::uint64_t total = 0;
        bgzf_blocks blocks(fd, "");
        if (blocks.textToEnd(total) || total < bytes_) break;
        offset_finder offsets(fd);
        std::uint64_t place = total - bytes_;

        // Levels enough for the longest contig, as htslib counts them, and
        // for every record.
        std::int64_t maxLen = 0;
        int contigs = 0;
        for (int i = 0; i < hdr->n[BCF_DT_CTG]; i++) {
            if (!hdr->id[BCF_DT_CTG][i].val) continue;
            maxLen = std::max<std::int64_t>(maxLen, (std::int64_t)hdr->id[BCF_DT_CTG][i].val->info[0]);
            contigs++;
        }
        if (maxLen <= 0) maxLen = (1LL << 31) - 1;
        maxLen = std::max(maxLen, maxEnd_) + 256;
        int levels = 0;
        for (std::int64_t s = 1LL << kMinShift; maxLen > s; s <<= 3) levels++;

        idx = hts_idx_init(bcf_ ? contigs : 0, HTS_FMT_CSI, offsets.at(place), kMinShift, levels);
        if (!idx) break;
        if (!bcf_) {
            // The tabix description of VCF text that readers of a CSI index
            // of a VCF file expect; the names follow as records name them.
            const std::uint32_t conf[7] = {TBX_VCF, 1, 2, 0, '#', 0, 0};
            std::uint8_t meta[sizeof conf];
            for (int k = 0; k < 7; k++)
                for (int b = 0; b < 4; b++) meta[4 * k + b] = (std::uint8_t)(conf[k] >> (8 * b));
            if (hts_idx_set_meta(idx, sizeof meta, meta, 1) < 0) break;
        }
        bool pushed = true;
        auto push = [&](const entry& e) {
            place += e.bytes;
            const int tid = bcf_ ? e.rid : hts_idx_tbi_name(idx, e.rid, bcf_hdr_id2name(hdr, e.rid));
            pushed = tid >= 0 && hts_idx_push(idx, tid, e.beg, e.end, offsets.at(place), 1) == 0;
        };
        std::vector<entry> stored;
        for (const piece& p : pieces_) {
            stored.resize(p.count);
            if (spill::read(p.place, stored.data(), p.count * sizeof(entry))) pushed = false;
            for (std::size_t k = 0; pushed && k < p.count; k++) push(stored[k]);
            if (!pushed) break;
        }
        for (std::size_t k = 0; pushed && k < entries_.size(); k++) push(entries_[k]);
        if (!pushed || offsets.failed() || place != total) break;
        if (hts_idx_finish(idx, offsets.at(total)) != 0) break;
        ok = hts_idx_save_as(idx, nullptr, indexPath, HTS_FMT_CSI) == 0;
    } while (false);
    if (idx) hts_idx_destroy(idx);
    return ok;
}
