#include "write/genotype_file.h"

#include <algorithm>
#include <set>

#include "io/block_pipeline.h"
#include "io/spill_file.h"
#include "join/paired_input_reader.h"
#include "join/site_vcf.h"
#include "write/genotype_block.h"

struct genotype_writer::state {
    const joined_result& joined;
    const futils::worker_threads& threads;
    genotype_settings settings;
    ofile gen;
    bool genOpen = false;  // opened, and neither closed nor given up yet
    std::unique_ptr<paired_input_reader> input;

    state(const joined_result& j, const futils::worker_threads& t) : joined(j), threads(t) {}
};

genotype_writer::genotype_writer(const joined_result& joined, const futils::worker_threads& threads)
    : s_(new state(joined, threads)) {}

// After close() no output is left open here, so this does nothing; without it, the unfinished
// outputs are given up.
genotype_writer::~genotype_writer() { discard(); }

void genotype_writer::discard() {
    if (s_->genOpen) s_->gen.discard();
    s_->genOpen = false;
}

fault genotype_writer::open(const genotype_outputs& outputs, const genotype_inputs& inputs) {
    state& s = *s_;
    // Probabilities compress less well than haplotypes: at the default
    // level the file would be 16% larger than gzip -6 makes it.
    s.gen.compressionLevel(6);
    if (fault f = s.gen.open(outputs.genFile, &s.threads)) return f;
    s.genOpen = true;
    genotype_settings& g = s.settings;
    g.sites = &s.joined.sites();
    g.samples = outputs.samples.size();
    g.haploid = inputs.haploid;
    g.threshold = inputs.threshold;
    g.passes = vcf_fields::threshold_test(inputs.threshold);
    g.likelihoodsFile = inputs.likelihoodsFile;
    g.chunkFiles = inputs.chunkFiles;
    s.input.reset(new paired_input_reader(*g.sites, g.likelihoodsFile, g.chunkFiles, s.threads));
    s.input->startAt(inputs.likelihoodsStart, inputs.chunkStarts);
    if (fault f = s.input->open()) {
        discard();
        return f;
    }
    return fault();
}

// Where the reading is: the next likelihoods site, and the next written
// site of the joined result (the others' lines are only passed over).
struct genotype_writer::site_walk {
    joined_result::walk walk;
    site_list::id_reader ids;
    joined_result::step next;
    bool more = false;
    int site = 0;

    explicit site_walk(const joined_result& joined) : walk(joined.begin()), ids(joined.sites()) { more = walk.next(next); }
};

fault genotype_writer::writeBlock(genotype_block& b, const genotype_steps& steps, long& written) {
    for (std::size_t k = 0; k < b.entries.size(); k++) {
        const genotype_block::entry& e = b.entries[k];
        if ((int)k == b.faultAt) return b.failed;
        if (steps.linePassed) steps.linePassed(e.sitesPassed);
        written += e.written >= 0;
    }
    if (steps.written) steps.written(written);
    counts_.fromPosteriors += b.post;
    counts_.fromLikelihoods += b.like;
    s_->gen.write(b.gen.data(), b.genSize);
    return fault();
}

fault genotype_writer::readSite(site_walk& at, genotype_block& block) {
    state& s = *s_;
    // Every line is read into the block's next free line, which is taken
    // only for a written site.
    std::string& line = block.nextLine(block.likeLines);
    if (fault f = s.input->likelihoodsLine(at.site, line)) return f;
    if (!line.empty() && line[0] == '#') return fault();
    genotype_block::entry e;
    sutils::span f[5];
    const bool kept = isSiteLine(f, vcf_fields::leadingFields(line.data(), line.data() + line.size(), f, 5));
    if (kept && at.more && at.next.site == at.site) {
        std::string& cline = block.nextLine(block.chunkLines);
        if (fault cf = s.input->chunkLine(at.next.chunk, at.site, cline)) return cf;
        e.written = (int)block.written();
        e.site = at.site;
        e.chunk = at.next.chunk;
        block.textSize += line.size() + cline.size();
        block.ids.push_back(at.ids.id(at.site));
        if (at.ids.failed()) return fault(spill::failure());
        at.more = at.walk.next(at.next);
    }
    if (kept) at.site++;
    e.sitesPassed = at.site;
    block.entries.push_back(e);
    return fault();
}

fault genotype_writer::run(const genotype_steps& steps) {
    state& s = *s_;
    long written = 0;  // sites written
    futils::block_pipeline<genotype_block> blocks(
        s.threads, [&](genotype_block& b) { return writeBlock(b, steps, written); });
    const int S = s.joined.sites().size();
    const std::size_t kBlockText = 2 << 20;
    site_walk at(s.joined);
    fault failed;
    while (!failed && at.site < S) {
        genotype_block& block = blocks.current();
        block.settings = &s.settings;
        failed = readSite(at, block);
        if (!failed && block.textSize >= kBlockText) failed = blocks.give();
    }
    // A fault met on reading ends the reading; the blocks before it are
    // written first, so that a fault they hold comes out in its place.
    if (fault f = blocks.finish()) failed = f;
    if (failed) {
        discard();
        return failed;
    }
    return fault();
}

fault genotype_writer::close() {
    state& s = *s_;
    fault failed;
    if (s.genOpen) failed = s.gen.close();
    if (failed) discard();
    s.genOpen = false;
    return failed;
}
