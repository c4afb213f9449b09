/*
 * Keeps a site list as parallel columns indexed by site number, with each allele pair packed into
 * one 64-bit word and the IDs moved block by block to temporary storage. add() extends the columns
 * together and returns the new number. Once positions have come out of order, finish() must run
 * after the last add() and before a lookup by position, since it builds the index that range()
 * searches. IDs are read back through id_reader, which is cheapest when asked in ascending order.
 * The table of chromosome names is here as well.
 */
#include "chunk/site_list.h"

#include <algorithm>
#include <cstring>

#include "utils/checks.h"
#include "utils/messages.h"
#include "utils/spill_file.h"

namespace {

bool onlyDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// IDs gather in blocks of about this size before they go to the temporary
// storage.
const std::size_t kIdBlock = 1 << 20;

// Alleles are inline when both fit in the seven bytes after a length byte
// (len(a0) | len(a1) << 3); a value with kArena set is a place in the arena.
const std::uint64_t kArena = 0x80;

void putLength(std::string& out, std::size_t n) {
    std::uint32_t v = (std::uint32_t)n;
    out.append((const char*)&v, sizeof v);
}

std::uint32_t getLength(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

int chromosomes::find(const char* b, const char* e) {
    // Tries the last answer first, which saves building a string and a hash lookup during a run of
    // one chromosome.
    if (last_ >= 0 && names_[last_].compare(0, std::string::npos, b, e - b) == 0) return last_;
    std::string name(b, e);
    auto it = index_.find(name);
    if (it != index_.end()) return last_ = it->second;
    const int c = (int)names_.size();
    // Going through an integer drops leading zeros, so "01" gets the text "1" while names_ keeps
    // "01".
    texts_.push_back(onlyDigits(name) ? std::to_string(sutils::str2int(name)) : name);
    index_.emplace(name, c);
    names_.push_back(std::move(name));
    return last_ = c;
}

// Packs both alleles into v, or returns false when they need more than seven bytes together. "A"
// and "G" give the length byte 1 | 1 << 3 = 9, then the two letters. Unused bytes stay zero, so
// equal pairs give equal words and can be compared as integers.
bool site_list::encode(sutils::span a0, sutils::span a1, std::uint64_t& v) {
    const std::size_t n0 = a0.size(), n1 = a1.size();
    if (n0 > 7 || n1 > 7 || n0 + n1 > 7) return false;
    unsigned char bytes[8] = {0};
    // Two lengths of at most 7 fill only the low six bits, which leaves the kArena bit clear in
    // every inline value.
    bytes[0] = (unsigned char)(n0 | (n1 << 3));
    std::memcpy(bytes + 1, a0.b, n0);
    std::memcpy(bytes + 1 + n0, a1.b, n1);
    std::memcpy(&v, bytes, 8);
    return true;
}

int site_list::add(int chr, sutils::span id, int pos, sutils::span a0, sutils::span a1) {
    const int s = size();
    // Equal positions still count as sorted; one step back clears the flag for good.
    if (!sorted_ || (s > 0 && pos < pos_.back())) sorted_ = false;
    pos_.push_back(pos);
    chr_.push_back(chr);
    std::uint64_t v;
    if (!encode(a0, a1, v)) {
        // The arena offset sits above the low byte, and must be taken before the lengths and texts
        // are appended.
        v = kArena | ((std::uint64_t)arena_.size() << 8);
        putLength(arena_, a0.size());
        arena_.append(a0.b, a0.size());
        putLength(arena_, a1.size());
        arena_.append(a1.b, a1.size());
    }
    alleles_.push_back(v);
    chunk_id.push_back(-1);
    chunk_idx.push_back(-1);

    // Only the last block can be open, marked by place -1, with its text in idText_. Once it has
    // been stored, the next site starts a new block.
    if (idBlocks_.empty() || idBlocks_.back().place >= 0) idBlocks_.push_back({s, -1, 0});
    putLength(idText_, id.size());
    idText_.append(id.b, id.size());
    // Kept current after each ID, because loadBlock() needs the exact size once the block is
    // stored.
    idBlocks_.back().bytes = idText_.size();
    if (idText_.size() >= kIdBlock) {
        const std::int64_t at = spill::append(idText_.data(), idText_.size());
        if (at < 0) msg::fail(spill::failure());
        idBlocks_.back().place = at;
        idText_.clear();
    }
    return s;
}

int site_list::add(int chr, const std::string& id, int pos, const std::string& a0, const std::string& a1) {
    return add(chr, sutils::spanOf(id), pos, sutils::spanOf(a0), sutils::spanOf(a1));
}

void site_list::finish() {
    byPos_.clear();
    // In a sorted list the positions are searched directly, so byPos_ stays empty.
    if (sorted_) return;
    byPos_.resize(pos_.size());
    for (std::size_t s = 0; s < byPos_.size(); s++) byPos_[s] = (int)s;
    // A stable sort keeps sites that share a position in list order.
    std::stable_sort(byPos_.begin(), byPos_.end(), [&](int x, int y) { return pos_[x] < pos_[y]; });
}

// Sets [lo, hi) to the places holding pos, with lo == hi when there are none. The places count
// into pos_ when the list is sorted and into byPos_ otherwise, so in the second case they are not
// site numbers.
void site_list::range(int pos, std::size_t& lo, std::size_t& hi) const {
    if (sorted_) {
        auto r = std::equal_range(pos_.begin(), pos_.end(), pos);
        lo = r.first - pos_.begin();
        hi = r.second - pos_.begin();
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

bool site_list::allelesAre(int s, sutils::span a0, sutils::span a1) const {
    const std::uint64_t have = alleles_[s];
    std::uint64_t want;
    // An arena value differs from every inline one in its kArena bit, so this comparison is also
    // right when the stored pair is long.
    if (encode(a0, a1, want)) return have == want;
    // Alleles that are not inline are never equal to inline ones.
    if (!(have & kArena)) return false;
    // An arena entry is a four-byte length and a0, then a four-byte length and a1.
    const char* p = arena_.data() + (have >> 8);
    const std::uint32_t n0 = getLength(p);
    if (n0 != a0.size() || std::memcmp(p + 4, a0.b, n0) != 0) return false;
    p += 4 + n0;
    const std::uint32_t n1 = getLength(p);
    return n1 == a1.size() && std::memcmp(p + 4, a1.b, n1) == 0;
}

void site_list::appendAlleles(std::string& out, int s, char sep) const {
    const std::uint64_t v = alleles_[s];
    if (!(v & kArena)) {
        unsigned char bytes[8];
        std::memcpy(bytes, &v, 8);
        const std::size_t n0 = bytes[0] & 7, n1 = (bytes[0] >> 3) & 7;
        out.append((const char*)bytes + 1, n0);
        out += sep;
        out.append((const char*)bytes + 1 + n0, n1);
        return;
    }
    const char* p = arena_.data() + (v >> 8);
    const std::uint32_t n0 = getLength(p);
    out.append(p + 4, n0);
    out += sep;
    p += 4 + n0;
    out.append(p + 4, getLength(p));
}

// Replaces the contents of both strings, unlike appendAlleles(), which adds to its output.
void site_list::alleleTexts(int s, std::string& a0, std::string& a1) const {
    const std::uint64_t v = alleles_[s];
    if (!(v & kArena)) {
        unsigned char bytes[8];
        std::memcpy(bytes, &v, 8);
        const std::size_t n0 = bytes[0] & 7, n1 = (bytes[0] >> 3) & 7;
        a0.assign((const char*)bytes + 1, n0);
        a1.assign((const char*)bytes + 1 + n0, n1);
        return;
    }
    const char* p = arena_.data() + (v >> 8);
    const std::uint32_t n0 = getLength(p);
    a0.assign(p + 4, n0);
    p += 4 + n0;
    a1.assign(p + 4, getLength(p));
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

// Puts the text of block b into text, from memory while the block is open and from temporary
// storage afterwards. Returns false when the read fails.
bool site_list::loadBlock(int b, std::string& text) const {
    const id_block& blk = idBlocks_[b];
    if (blk.place < 0) {
        text = idText_;
        return true;
    }
    text.resize(blk.bytes);
    return spill::read(blk.place, &text[0], blk.bytes);
}

// Each call loads a whole block to find one ID, so a walk over many sites should keep a single
// id_reader instead.
std::string site_list::id(int s) const {
    id_reader r(*this);
    return r.id(s);
}

const std::string& site_list::id_reader::id(int s) {
    const std::vector<id_block>& blocks = sites_->idBlocks_;
    // The block that holds s: the last one whose first site is not above it
    // (mostly the current one or the next).
    int b = block_ < 0 || blocks[block_].first > s ? 0 : block_;
    if (b + 1 < (int)blocks.size() && blocks[b + 1].first <= s)
        b = (int)(std::upper_bound(blocks.begin() + b, blocks.end(), s,
                                   [](int x, const id_block& k) { return x < k.first; }) -
                  blocks.begin()) - 1;
    // Lengths can only be followed forwards, so going back within a block reloads it and starts
    // from its first site.
    if (b != block_ || s < next_) {
        if (!sites_->loadBlock(b, text_)) msg::fail(spill::failure());
        block_ = b;
        at_ = 0;
        next_ = blocks[b].first;
    }
    // next_ is the site whose entry starts at at_. Neither moves when the ID is found, so asking
    // for the same site again needs no reload. The returned reference is overwritten by the next
    // call.
    while (true) {
        const std::uint32_t n = getLength(text_.data() + at_);
        if (next_ == s) {
            id_.assign(text_.data() + at_ + 4, n);
            return id_;
        }
        at_ += 4 + n;
        next_++;
    }
}
