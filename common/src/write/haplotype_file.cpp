/*
 * Turns the joined result into haplotype lines, and writes the short sample file that goes with
 * them. The calling thread walks the written sites and gathers steps and IDs into the pipeline's
 * current block, a worker thread fetches the alleles and formats the text, and the pipeline's
 * callback writes it and tells the count. A fault met on the way discards the output instead of
 * closing it.
 */
#include "write/haplotype_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "io/block_pipeline.h"
#include "io/spill_file.h"
#include "io/streams.h"

fault writeSampleFile(const std::string& name, const std::vector<std::string>& samples) {
    ofile fd;
    if (fault f = fd.open(name)) return f;
    fd << "ID_1 ID_2 missing\n0 0 0\n";
    for (const std::string& s : samples) fd << s << " " << s << " 0\n";
    return fd.close();
}

namespace {

// " a b" for the four samples of each byte of a row: 16 characters per byte.
struct allele_text {
    // The lowest bit comes first: byte 0x06 gives " 0 1 1 0 0 0 0 0".
    char text[256][16];
    allele_text() {
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 8; k++) {
                text[b][2 * k] = ' ';
                text[b][2 * k + 1] = char('0' + ((b >> k) & 1));
            }
    }
};
const allele_text kAlleleText;

}  // namespace

void appendAlleles(std::string& out, const bitrows::word* alleles, int n) {
    std::size_t at = out.size();
    // Four characters per sample, and 16 spare because whole bytes are copied: 5 samples need 20
    // characters but get 32.
    out.resize(at + 4 * (std::size_t)n + 16);
    char* p = &out[at];
    // A word holds 32 samples. For n = 37 the first word gives 8 bytes, the second (5 + 3) / 4 =
    // 2.
    for (int w = 0; 32 * w < n; w++) {
        const bitrows::word x = alleles[w];
        // Whole bytes; the last may run past the samples, into the spare
        // room cut off below.
        const int bytes = std::min(8, (n - 32 * w + 3) / 4);
        for (int b = 0; b < bytes; b++, p += 16) std::memcpy(p, kAlleleText.text[(x >> (8 * b)) & 0xFF], 16);
    }
    out.resize(at + 4 * (std::size_t)n);
}

namespace {

// A block of haplotype lines, formatted by a worker thread.
struct line_block : futils::ordered_jobs::job {
    const joined_result* joined = nullptr;
    std::vector<joined_result::step> steps;
    std::string ids;                 // the steps' IDs, one after another
    // Where each ID ends in ids; it starts where the one before ends. "rs1" and "rs22" give 3 and
    // 7.
    std::vector<std::size_t> idEnds;
    std::string text;
    fault failed;  // of the spill storage

    // Stops at the first fault with text incomplete, so failed must be looked at before text is
    // used.
    void run() override {
        const site_list& sites = joined->sites();
        const int n = joined->samples();
        joined_result::allele_reader alleles(*joined, steps.size());
        text.reserve(steps.size() * (4 * (std::size_t)n + 64));
        std::string id;
        for (std::size_t k = 0; k < steps.size(); k++) {
            const bitrows::word* a;
            if ((failed = alleles.alleles(steps[k], a))) return;
            id.assign(ids, k ? idEnds[k - 1] : 0, idEnds[k] - (k ? idEnds[k - 1] : 0));
            appendSiteFields(text, sites, steps[k].site, id);
            appendAlleles(text, a, n);
            text += '\n';
        }
    }
    void clear() {
        steps.clear();
        ids.clear();
        idEnds.clear();
        text.clear();
        failed = fault();
    }
};

}  // namespace

fault writeHaplotypeFile(const std::string& name, const joined_result& joined, const futils::worker_threads& threads,
                         const sites_written& told) {
    const int n = joined.samples();
    ofile fd;
    if (fault f = fd.open(name, &threads)) return f;
    // Blocks of about kWriteBlock bytes, formatted by the worker threads and
    // written in order.
    const std::size_t lines = std::max<std::size_t>(1, kWriteBlock / (4 * (std::size_t)n + 64));
    long done = 0;  // sites written
    futils::block_pipeline<line_block> blocks(threads, [&](line_block& b) {
        if (b.failed) return b.failed;
        fd.write(b.text.data(), b.text.size());
        done += (long)b.steps.size();
        if (told) told(done);
        return fault();
    });
    joined_result::walk walk = joined.begin();
    site_list::id_reader ids(joined.sites());
    joined_result::step s;
    fault failed;
    while (!failed && walk.next(s)) {
        line_block& block = blocks.current();
        block.joined = &joined;
        block.steps.push_back(s);
        block.ids += ids.id(s.site);
        block.idEnds.push_back(block.ids.size());
        // With 1000 samples a line is reckoned at 4064 bytes, which makes 258 lines a block.
        if (block.steps.size() == lines) failed = blocks.give();
    }
    if (!failed) failed = blocks.finish();
    // A failed ID read is noticed only here, after its text may have been written; the discard
    // below covers that.
    if (!failed && ids.failed()) failed = fault(spill::failure());
    if (failed) {
        fd.discard();
        return failed;
    }
    return fd.close();
}
