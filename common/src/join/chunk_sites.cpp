#include "join/chunk_sites.h"

#include <algorithm>
#include <memory>
#include <string>

#include "io/spill_file.h"

namespace {

// One chunk's list as the merge goes through it.
struct cursor {
    chunk* c;
    const site_list* own;
    std::unique_ptr<site_list::id_reader> ids;
    std::vector<int> merged;  // per own site, its index in the merged list
    int next = 0;
    bool done() const { return next >= own->size(); }
};

std::string chromosomeOf(const cursor& k) { return k.own->chroms.name(k.own->chr(0)); }

// Rows were mapped to the chunk's own list; they now follow the merged one.
fault remapRows(cursor& k) {
    chunk& c = *k.c;
    const bool stored = c.mappingStored();
    if (fault f = c.loadMapping()) return f;
    for (int& s : c.rowSites)
        if (s >= 0) s = k.merged[s];
    if (!stored) return fault();
    c.forgetStoredMapping();
    return c.storeMapping();
}

}  // namespace

fault mergeChunkSites(const std::vector<chunk*>& chunks, site_list& sites) {
    std::vector<cursor> at;
    for (chunk* c : chunks)
        if (c->ownSites && c->ownSites->size() > 0) {
            at.push_back(cursor{c, c->ownSites.get(), nullptr, {}, 0});
            at.back().ids.reset(new site_list::id_reader(*c->ownSites));
            at.back().merged.assign(c->ownSites->size(), -1);
        }
    // By first position, as the join orders them: a site that several hold
    // takes its ID from the first.
    std::stable_sort(at.begin(), at.end(),
                     [](const cursor& x, const cursor& y) { return x.own->pos(0) < y.own->pos(0); });
    if (at.empty()) {
        sites.finish();
        return fault();
    }
    const std::string chromosome = chromosomeOf(at[0]);
    for (const cursor& k : at)
        if (chromosomeOf(k) != chromosome)
            return fault("Chunk [" + std::string(k.c->file) + "] holds chromosome [" + chromosomeOf(k) + "], chunk [" +
                         at[0].c->file + "] chromosome [" + chromosome + "]: join one chromosome per run");
    const int chr = sites.chroms.find(chromosome);

    while (true) {
        int pos = -1;
        for (const cursor& k : at)
            if (!k.done() && (pos < 0 || k.own->pos(k.next) < pos)) pos = k.own->pos(k.next);
        if (pos < 0) break;
        // Every site at pos, each chunk's in its order, one entry for each
        // position and alleles.
        const int groupStart = sites.size();
        for (cursor& k : at) {
            int last = -1;
            for (; !k.done() && k.own->pos(k.next) == pos; k.next++) {
                const int j = k.next;
                const std::string a0 = k.own->a0(j), a1 = k.own->a1(j);
                const sutils::span s0 = sutils::spanOf(a0), s1 = sutils::spanOf(a1);
                int g = groupStart;
                while (g < sites.size() && !sites.allelesAre(g, s0, s1)) g++;
                if (g == sites.size()) {
                    const std::string& id = k.ids->id(j);
                    if (k.ids->failed()) return fault(spill::failure());
                    if (fault f = sites.add(chr, id, pos, a0, a1)) return f;
                }
                if (g < last) {
                    return fault("Chunk [" + std::string(k.c->file) + "] holds the sites at position " +
                                 std::to_string(pos) + " in another order than an earlier chunk does: sort both " +
                                 "chunks alike (bcftools sort)");
                }
                last = g;
                k.merged[j] = g;
            }
        }
    }
    sites.finish();
    for (cursor& k : at) {
        if (fault f = remapRows(k)) return f;
        k.ids.reset();
        k.c->ownSites.reset();
    }
    return fault();
}
