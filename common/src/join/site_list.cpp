/*
 * Holds the sites of a run in compact form and records which chunk row supplies each. add appends
 * a site to parallel stores: positions, runs of one chromosome, a one-byte SNP code with side
 * tables for other alleles, and IDs that move to temporary storage block by block. finish must
 * follow the adds before sites are looked up by position, since it builds the index that range
 * needs when positions are out of order. The suppliers are kept apart, as runs of sites whose
 * chunk rows rise in step, which setSupplier extends or cuts.
 */
#include "join/site_list.h"

#include <algorithm>
#include <cstring>

#include "support/checks.h"
#include "io/spill_file.h"

namespace {

bool onlyDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// IDs gather in blocks of about this size before they go to the temporary
// storage.
const std::size_t kIdBlock = 1 << 18;

// Alleles are inline when both fit in the three bytes after a length byte
// (len(a0) | len(a1) << 2), as those of nearly every site do; kArena marks a
// site whose alleles are in the arena.
const std::uint32_t kArena = 0xFF;
// A site whose alleles are not a SNP of A, C, G, T.
const std::uint8_t kOther = 0xFF;

int baseCode(char c) {
    switch (c) {
    case 'A': return 0;
    case 'C': return 1;
    case 'G': return 2;
    case 'T': return 3;
    default: return -1;
    }
}

// The code of a SNP of two of A, C, G, T; kOther for anything else.
std::uint8_t snpCode(sutils::span a0, sutils::span a1) {
    // G and T give 4 * 2 + 3 = 11, and wide gets them back as 11 >> 2 = 2 and 11 & 3 = 3. The
    // highest code is 15, so none meets kOther. Lowercase letters count as other alleles.
    if (a0.size() != 1 || a1.size() != 1) return kOther;
    const int r = baseCode(*a0.b), a = baseCode(*a1.b);
    return r < 0 || a < 0 ? kOther : (std::uint8_t)(4 * r + a);
}

void putLength(std::string& out, std::size_t n) {
    std::uint32_t v = (std::uint32_t)n;
    out.append((const char*)&v, sizeof v);
}

// Copied bytewise because a length may stand at any address in the text, not just an aligned one.
std::uint32_t getLength(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

int chromosomes::find(const char* b, const char* e) {
    // Lines of one chromosome mostly follow each other, so the last answer is tried before a
    // string is built for the index.
    if (last_ >= 0 && names_[last_].compare(0, std::string::npos, b, e - b) == 0) return last_;
    std::string name(b, e);
    auto it = index_.find(name);
    if (it != index_.end()) return last_ = it->second;
    const int c = (int)names_.size();
    // A name of digits loses its leading zeros in its text: 01 is shown as 1, yet stays a
    // chromosome of its own beside 1.
    texts_.push_back(onlyDigits(name) ? std::to_string(sutils::str2int(name)) : name);
    // The index takes its copy first, as the next line moves the name away.
    index_.emplace(name, c);
    names_.push_back(std::move(name));
    return last_ = c;
}

bool site_list::encode(sutils::span a0, sutils::span a1, std::uint32_t& v) {
    const std::size_t n0 = a0.size(), n1 = a1.size();
    // Three characters in all is the limit, so each length fits in two bits. AT and G give the
    // length byte 2 | 1 << 2 = 6, followed by A, T, G. Unused bytes stay zero, which lets
    // allelesAre compare whole words.
    if (n0 + n1 > 3) return false;
    unsigned char bytes[4] = {0};
    bytes[0] = (unsigned char)(n0 | (n1 << 2));
    std::memcpy(bytes + 1, a0.b, n0);
    std::memcpy(bytes + 1 + n0, a1.b, n1);
    std::memcpy(&v, bytes, 4);
    return true;
}

// Positions wait in last_ until a group is full. The group is then stored as its lowest position
// and 16-bit offsets, or whole in wide_ when it spans more than 65535. An incomplete group simply
// stays in last_.
void position_list::push_back(int pos) {
    last_.push_back(pos);
    if (last_.size() < kGroup) return;
    const int lo = *std::min_element(last_.begin(), last_.end());
    const int hi = *std::max_element(last_.begin(), last_.end());
    // Widened before subtracting, so that a large spread cannot overflow int.
    if ((long long)hi - lo <= 0xFFFF) {
        groups_.push_back({lo, -1});
        for (int p : last_) offsets_.push_back((std::uint16_t)(p - lo));
    } else {
        groups_.push_back({lo, (int)(wide_.size() / kGroup)});
        wide_.insert(wide_.end(), last_.begin(), last_.end());
        // Wide groups leave their offsets unused, so that group g's offsets
        // start at g * kGroup.
        for (std::size_t k = 0; k < kGroup; k++) offsets_.push_back(0);
    }
    last_.clear();
}

std::uint32_t site_list::wide(int s) const {
    const std::uint8_t code = snp_[s];
    if (code != kOther) {
        static const char bases[] = "ACGT";
        // Must build the same word as encode does for two single letters, with 5 as the length
        // byte.
        unsigned char bytes[4] = {(unsigned char)(1 | (1 << 2)), (unsigned char)bases[code >> 2],
                                  (unsigned char)bases[code & 3], 0};
        std::uint32_t v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    // add gives an entry to every site coded kOther, in rising site order, so the search finds one
    // for any valid site.
    auto it = std::lower_bound(other_.begin(), other_.end(), s,
                               [](const std::pair<int, std::uint32_t>& a, int x) { return a.first < x; });
    return it->second;
}

// Only for sites whose word is kArena. The pointer holds until a later add makes the arena grow.
const char* site_list::arenaText(int s) const {
    auto it = std::lower_bound(arenaAt_.begin(), arenaAt_.end(), s,
                               [](const std::pair<int, std::uint64_t>& a, int x) { return a.first < x; });
    return arena_.data() + it->second;
}

fault site_list::add(int chr, sutils::span id, int pos, sutils::span a0, sutils::span a1) {
    const int s = size();
    // Once a position falls below the one before it, the list counts as unsorted for good. Equal
    // positions do not break the order.
    if (!sorted_ || (s > 0 && pos < pos_.back())) sorted_ = false;
    pos_.push_back(pos);
    if (chrRuns_.empty() || chrRuns_.back().second != chr) chrRuns_.push_back({s, chr});
    const std::uint8_t code = snpCode(a0, a1);
    snp_.push_back(code);
    if (code == kOther) {
        std::uint32_t v;
        if (!encode(a0, a1, v)) {
            v = kArena;
            arenaAt_.push_back({s, (std::uint64_t)arena_.size()});
            putLength(arena_, a0.size());
            arena_.append(a0.b, a0.size());
            putLength(arena_, a1.size());
            arena_.append(a1.b, a1.size());
        }
        other_.push_back({s, v});
    }

    // A block with a place is already in temporary storage, so this site opens a new one. Only the
    // last block can still be in memory, with its text in idText_.
    if (idBlocks_.empty() || idBlocks_.back().place >= 0) idBlocks_.push_back({s, -1, 0});
    putLength(idText_, id.size());
    idText_.append(id.b, id.size());
    idBlocks_.back().bytes = idText_.size();
    // Checked after a whole ID is appended, so no ID is ever split between two blocks.
    if (idText_.size() >= kIdBlock) {
        std::int64_t at = 0;
        if (fault f = spill::append(idText_.data(), idText_.size(), at)) return f;
        idBlocks_.back().place = at;
        idText_.clear();
    }
    return fault();
}

fault site_list::add(int chr, const std::string& id, int pos, const std::string& a0, const std::string& a1) {
    return add(chr, sutils::spanOf(id), pos, sutils::spanOf(a0), sutils::spanOf(a1));
}

// The index stays empty while positions are in order, as range then searches them directly. The
// stable sort keeps sites of one position in the order they were added.
void site_list::finish() {
    byPos_.clear();
    if (sorted_) return;
    byPos_.resize(pos_.size());
    for (std::size_t s = 0; s < byPos_.size(); s++) byPos_[s] = (int)s;
    std::stable_sort(byPos_.begin(), byPos_.end(), [&](int x, int y) { return pos_[x] < pos_[y]; });
}

int site_list::chr(int s) const {
    auto it = std::upper_bound(chrRuns_.begin(), chrRuns_.end(), s,
                               [](int x, const std::pair<int, int>& run) { return x < run.first; });
    // The first run begins at site 0, so for a valid site there is always a run to step back to.
    return (--it)->second;
}

// The only run that can hold s is the last one starting at or before it. In a run of sites 10 to
// 19 that begins at row 5, site 13 comes from row 5 + 3 = 8. Without a supplier both outputs are
// -1, which chunk_id and chunk_idx pass on.
bool site_list::supplier(int s, int& chunk, int& row) const {
    chunk = row = -1;
    auto it = supplies_.upper_bound(s);
    if (it == supplies_.begin()) return false;
    const supply& run = (--it)->second;
    if (s >= run.end) return false;
    chunk = run.chunk;
    row = run.row + (s - run.first);
    return true;
}

int site_list::chunk_id(int s) const {
    int c, r;
    supplier(s, c, r);
    return c;
}

int site_list::chunk_idx(int s) const {
    int c, r;
    supplier(s, c, r);
    return r;
}

void site_list::setSupplier(int s, int chunk, int row) {
    // The usual case: the next site of the run that ended just before s.
    auto next = supplies_.upper_bound(s);
    if (next != supplies_.begin()) {
        auto last = std::prev(next);
        supply& run = last->second;
        // Row and chunk must both continue the run; a jump in rows starts a new one, since a row
        // is worked out from the run's first.
        if (run.end == s && run.chunk == chunk && run.row + (s - run.first) == row &&
            (next == supplies_.end() || next->first > s)) {
            run.end++;
            return;
        }
        // A run that covers s is cut around it.
        if (run.first <= s && s < run.end) {
            // Cutting sites 10 to 19, first row 5, at site 13 leaves 10 to 12 and a tail 14 to 19
            // that starts at row 9. The tail is taken before the run is shortened or erased. Runs
            // thus never overlap.
            const supply tail{s + 1, run.end, run.chunk, run.row + (s + 1 - run.first)};
            run.end = s;
            if (run.end == run.first) supplies_.erase(last);
            if (tail.first < tail.end) supplies_.emplace(tail.first, tail);
        }
    }
    supplies_[s] = supply{s, s + 1, chunk, row};
}

// The range [lo, hi) counts sites when the list is sorted, but places in byPos_ when it is not, so
// a caller must translate. It is empty when no site has the position.
void site_list::range(int pos, std::size_t& lo, std::size_t& hi) const {
    if (sorted_) {
        // The positions themselves are in order: search them by index.
        std::size_t a = 0, b = pos_.size();
        while (a < b) {
            const std::size_t m = a + (b - a) / 2;
            if (pos_[m] < pos) a = m + 1;
            else b = m;
        }
        lo = hi = a;
        while (hi < pos_.size() && pos_[hi] == pos) hi++;
        return;
    }
    // Sites added since the last finish() are not in the index yet.
    CHECKED_ASSERT(byPos_.size() == pos_.size());
    auto first = std::lower_bound(byPos_.begin(), byPos_.end(), pos, [&](int x, int p) { return pos_[x] < p; });
    auto last = std::upper_bound(first, byPos_.end(), pos, [&](int p, int x) { return p < pos_[x]; });
    lo = first - byPos_.begin();
    hi = last - byPos_.begin();
}

int site_list::find(int pos, sutils::span a0, sutils::span a1) const {
    return firstAt(pos, [&](int s) { return allelesAre(s, a0, a1); });
}

// Inline alleles are copied to buf and the spans point into it, so buf must live as long as they
// do. Longer alleles are pointed to in the arena itself and hold until the next add.
void site_list::alleleSpans(int s, char (&buf)[4], sutils::span& a0, sutils::span& a1) const {
    const std::uint32_t v = wide(s);
    if (v != kArena) {
        std::memcpy(buf, &v, 4);
        const std::size_t n0 = buf[0] & 3, n1 = (buf[0] >> 2) & 3;
        a0 = sutils::spanOf(buf + 1, buf + 1 + n0);
        a1 = sutils::spanOf(a0.e, a0.e + n1);
        return;
    }
    const char* p = arenaText(s);
    // The arena holds a four-byte length before each allele's text, the second pair directly after
    // the first.
    a0 = sutils::spanOf(p + 4, p + 4 + getLength(p));
    p = a0.e;
    a1 = sutils::spanOf(p + 4, p + 4 + getLength(p));
}

bool site_list::allelesAre(int s, sutils::span a0, sutils::span a1) const {
    // A SNP of A, C, G, T is always held as its code, and alleles short
    // enough to be inline are never in the arena.
    const std::uint8_t code = snpCode(a0, a1);
    // If just one side is a SNP code the two differ, and if both are, equal codes mean equal
    // alleles. Only two kOther sides need their texts compared.
    if (code != kOther || snp_[s] != kOther) return code == snp_[s];
    std::uint32_t want;
    if (encode(a0, a1, want)) return wide(s) == want;
    if (wide(s) != kArena) return false;
    char buf[4];
    sutils::span h0, h1;
    alleleSpans(s, buf, h0, h1);
    return h0.size() == a0.size() && h1.size() == a1.size() && std::equal(h0.b, h0.e, a0.b) &&
           std::equal(h1.b, h1.e, a1.b);
}

void site_list::appendAlleles(std::string& out, int s, char sep) const {
    char buf[4];
    sutils::span a0, a1;
    alleleSpans(s, buf, a0, a1);
    out.append(a0.b, a0.size());
    out += sep;
    out.append(a1.b, a1.size());
}

void site_list::alleleTexts(int s, std::string& a0, std::string& a1) const {
    char buf[4];
    sutils::span x, y;
    alleleSpans(s, buf, x, y);
    a0 = x.str();
    a1 = y.str();
}

std::string site_list::a0(int s) const {
    std::string x, y;
    alleleTexts(s, x, y);
    return x;
}

std::string site_list::a1(int s) const {
    std::string x, y;
    alleleTexts(s, x, y);
    return y;
}

fault site_list::loadBlock(int b, std::string& text) const {
    const id_block& blk = idBlocks_[b];
    // The block still being filled is copied from memory. An id_reader that holds this copy does
    // not see IDs added after it.
    if (blk.place < 0) {
        text = idText_;
        return fault();
    }
    text.resize(blk.bytes);
    return spill::read(blk.place, &text[0], blk.bytes);
}

// Each call loads a whole block to get one ID; to go through many sites, keep one id_reader.
std::string site_list::id(int s) const {
    id_reader r(*this);
    return r.id(s);
}

// IDs have no index within a block, so they are walked from next_, the site whose ID starts at
// at_. Rising sites continue the walk, and a lower one loads its block again. The returned
// reference is overwritten by the next call.
const std::string& site_list::id_reader::id(int s) {
    const std::vector<id_block>& blocks = sites_->idBlocks_;
    // The block that holds s: the last one whose first site is not above it
    // (mostly the current one or the next).
    int b = block_ < 0 || blocks[block_].first > s ? 0 : block_;
    if (b + 1 < (int)blocks.size() && blocks[b + 1].first <= s)
        b = (int)(std::upper_bound(blocks.begin() + b, blocks.end(), s,
                                   [](int x, const id_block& k) { return x < k.first; }) -
                  blocks.begin()) - 1;
    if (failed_) return id_;
    if (b != block_ || s < next_) {
        if (sites_->loadBlock(b, text_)) {
            // A failed read is remembered: this and all later calls return an empty ID.
            failed_ = true;
            id_.clear();
            return id_;
        }
        block_ = b;
        at_ = 0;
        next_ = blocks[b].first;
    }
    while (true) {
        const std::uint32_t n = getLength(text_.data() + at_);
        if (next_ == s) {
            id_.assign(text_.data() + at_ + 4, n);
            return id_;
        }
        // Reaching site 103 in a block that begins at 100 steps over three IDs, each with its four
        // length bytes.
        at_ += 4 + n;
        next_++;
    }
}

// The map is keyed by first site, so the runs come out in site order, which unsuppliedSites needs
// to find the gaps.
std::vector<site_list::supply> site_list::supplies() const {
    std::vector<supply> runs;
    for (const auto& r : supplies_) runs.push_back(r.second);
    return runs;
}
