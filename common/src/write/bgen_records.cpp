/*
 * Turns joined records into BGEN variant blocks, with the costly packing and compression done on
 * worker threads. add copies a record's values into the pipeline's current block and gives the
 * block away once it is large enough; run then packs each of its sites, and the function made in
 * open writes the results through bgen_writer. The block carries the values between these steps,
 * so that run needs neither the records nor the writer's state. open must succeed before add, and
 * close or discard ends the output.
 */
#include "write/bgen_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "io/block_pipeline.h"
#include "io/format_values.h"
#include "write/bgen_file.h"
#include "write/bgen_format.h"

namespace {

const std::size_t kBlockValues = 1 << 18;  // floats or bytes of one block, about

}  // namespace

// The values of a run of written sites as the calling thread copied them;
// a worker thread packs and compresses each.
struct bgen_record_writer::block : futils::ordered_jobs::job {
    struct site {
        joined_result::step step;
        bool phased = false;
        std::size_t at = 0;  // of its values in gp or alleles, its ploidy in ploidy
    };
    std::size_t samples = 0;
    int bits = 8;
    std::vector<site> sites;
    std::vector<float> gp;                // 3 per sample per unphased site
    std::vector<std::uint64_t> alleles;   // words per phased site
    std::vector<std::uint8_t> ploidy;     // per sample per site
    // Not emptied by clear, so that its buffers serve again; only the first sites.size() entries
    // belong to the present run.
    std::vector<bgen::probability_block> packed;
    fault failed;
    int faultAt = -1;

    // Two bits per sample, rounded up to whole words: 33 samples need 66 bits, so 129 / 64 gives 2
    // words.
    std::size_t words() const { return (2 * samples + 63) / 64; }
    std::size_t size() const { return gp.size() + alleles.size() * 8 + ploidy.size(); }

    void run() override {
        if (packed.size() < sites.size()) packed.resize(sites.size());
        for (std::size_t k = 0; k < sites.size(); k++) {
            const site& s = sites[k];
            // Holds because add appends one ploidy per sample for every site, phased or not.
            const std::uint8_t* pl = ploidy.data() + k * samples;
            bool mixed = false;
            for (std::size_t i = 0; i < samples && !mixed; i++) mixed = pl[i] != 2;
            bgen::probability_block& b = packed[k];
            fault f;
            if (s.phased)
                f = mixed ? bgen::packPhased(alleles.data() + s.at, pl, samples, bits, b.packed)
                          : bgen::packPhased(alleles.data() + s.at, samples, bits, b.packed);
            else
                f = mixed ? bgen::packUnphased(gp.data() + s.at, pl, samples, bits, b.packed)
                          : bgen::packUnphased(gp.data() + s.at, samples, bits, b.packed);
            if (!f) f = bgen::compress(b);
            // The first fault stops the block. The sites before faultAt are packed and still go to
            // the writer; the function made in open reports the fault when it reaches that site.
            if (f) {
                failed = f;
                faultAt = (int)k;
                return;
            }
        }
    }
    void clear() {
        sites.clear();
        gp.clear();
        alleles.clear();
        ploidy.clear();
        failed = fault();
        faultAt = -1;
    }
};

struct bgen_record_writer::state {
    const joined_result& joined;
    const futils::worker_threads& threads;
    bgen_writer out;
    std::unique_ptr<futils::block_pipeline<block>> blocks;
    std::string name;
    std::size_t samples = 0;
    int bits = 8;
    bool unphased = false;
    bool open = false;
    const bcf_hdr_t* hdr = nullptr;
    int gtId = -1, gpId = -1;

    state(const joined_result& j, const futils::worker_threads& t) : joined(j), threads(t), out(j) {}
};

bgen_record_writer::bgen_record_writer(const joined_result& joined, const futils::worker_threads& threads)
    : s_(new state(joined, threads)) {}

bgen_record_writer::~bgen_record_writer() { discard(); }

void bgen_record_writer::discard() {
    // The pipeline goes first, because its function writes into out.
    s_->blocks.reset();
    if (s_->open) s_->out.discard();
    s_->open = false;
}

fault bgen_record_writer::open(const std::string& name, const std::vector<std::string>& samples, int bits,
                               bool unphased) {
    state& s = *s_;
    s.unphased = unphased;
    s.name = name;
    s.samples = samples.size();
    s.bits = bits;
    if (fault f = s.out.open(name, samples)) return f;
    s.open = true;
    s.blocks.reset(new futils::block_pipeline<block>(s.threads, [&s](block& b) -> fault {
        for (std::size_t k = 0; k < b.sites.size(); k++) {
            if ((int)k == b.faultAt) return fault("Cannot write file [" + s.name + "]: " + b.failed.message);
            if (fault f = s.out.write(b.sites[k].step, b.packed[k])) return f;
        }
        return fault();
    }));
    return fault();
}

fault bgen_record_writer::add(const joined_result::step& step, const bcf_hdr_t* hdr, bcf1_t* rec) {
    state& s = *s_;
    // Looked up again only when the header changes; a key that the header lacks gives -1, which
    // matches no field.
    if (hdr != s.hdr) {
        s.hdr = hdr;
        s.gtId = bcf_hdr_id2int(hdr, BCF_DT_ID, "GT");
        s.gpId = bcf_hdr_id2int(hdr, BCF_DT_ID, "GP");
    }
    const bcf_fmt_t* gt = nullptr;
    const bcf_fmt_t* gp = nullptr;
    for (int k = 0; k < rec->n_fmt; k++) {
        if (rec->d.fmt[k].id == s.gtId) gt = &rec->d.fmt[k];
        if (rec->d.fmt[k].id == s.gpId && rec->d.fmt[k].type == BCF_BT_FLOAT) gp = &rec->d.fmt[k];
    }
    block& b = s.blocks->current();
    b.samples = s.samples;
    b.bits = s.bits;
    block::site site;
    site.step = step;
    site.phased = !s.unphased;
    const std::size_t N = s.samples;
    const std::size_t first = b.ploidy.size();
    b.ploidy.resize(first + N, 2);
    std::uint8_t* ploidy = b.ploidy.data() + first;
    std::uint64_t* words = nullptr;
    if (site.phased) {
        site.at = b.alleles.size();
        b.alleles.resize(site.at + b.words(), 0);
        words = b.alleles.data() + site.at;
    }
    for (std::size_t i = 0; i < N && gt; i++) {
        const std::int32_t v0 = formatInt(*gt, (int)i, 0);
        // A GT of one value per sample reads as if its second were the vector end, which makes the
        // call haploid.
        const std::int32_t v1 = gt->n > 1 ? formatInt(*gt, (int)i, 1) : bcf_int32_vector_end;
        const bool second = v1 != bcf_int32_vector_end;
        if (!second) ploidy[i] = 1;
        if (words) {
            // Sample i has bits 2i and 2i + 1: those of sample 40 are 80 and 81, which are bits 16
            // and 17 of word 1.
            if (!bcf_gt_is_missing(v0) && bcf_gt_allele(v0) == 1)
                words[(2 * i) >> 6] |= std::uint64_t(1) << ((2 * i) & 63);
            if (second && !bcf_gt_is_missing(v1) && bcf_gt_allele(v1) == 1)
                words[(2 * i + 1) >> 6] |= std::uint64_t(1) << ((2 * i + 1) & 63);
        }
    }
    if (!site.phased) {
        site.at = b.gp.size();
        b.gp.resize(site.at + 3 * N, 0.0f);
        float* out = b.gp.data() + site.at;
        // Without a usable GP, the flag in the first of the three values marks the whole sample.
        for (std::size_t i = 0; i < N && !gp; i++) out[3 * i] = -1.0f;
        for (std::size_t i = 0; i < N && gp; i++) {
            const float* v = reinterpret_cast<const float*>(gp->p + i * gp->size);
            const int n = std::min(gp->n, ploidy[i] == 1 ? 2 : 3);
            for (int k = 0; k < n; k++) {
                float x;
                std::memcpy(&x, v + k, sizeof x);
                // A missing or short GP stores the missing flag.
                out[3 * i + k] = bcf_float_is_missing(x) || bcf_float_is_vector_end(x) ? -1.0f : x;
            }
            // Overrides what was copied: a diploid sample in a record with two GP values per
            // sample has n = 2, below 3, and becomes missing.
            if (n < (ploidy[i] == 1 ? 2 : 3)) out[3 * i] = -1.0f;
        }
    }
    b.sites.push_back(site);
    // Tested after the site is added, so a block may pass the limit by part of one site. With 1000
    // samples an unphased site counts 3000 floats and 1000 ploidies, so the 66th site gives the
    // block away.
    if (b.size() >= kBlockValues) return s.blocks->give();
    return fault();
}

fault bgen_record_writer::close() {
    state& s = *s_;
    if (!s.open) return fault();
    fault failed = s.blocks->finish();
    s.blocks.reset();
    if (!failed) failed = s.out.close();
    // open is still true here, so that discard drops out as well.
    if (failed) discard();
    s.open = false;
    return failed;
}
