#include "write/genotype_file.h"

#include "io/block_pipeline.h"
#include "io/spill_file.h"
#include "join/genotype_input.h"
#include "join/site_vcf.h"
#include "write/bgen_file.h"
#include "write/genotype_block.h"
#include "write/vcf_file.h"

struct genotype_writer::state {
    const joined_result& joined;
    const futils::worker_threads& threads;
    genotype_settings settings;
    ofile gen;
    bool toGen = false;
    std::unique_ptr<vcf_writer> vcf;
    std::unique_ptr<bgen_writer> bgen;
    std::unique_ptr<genotype_input> input;

    state(const joined_result& j, const futils::worker_threads& t) : joined(j), threads(t) {}
};

genotype_writer::genotype_writer(const joined_result& joined, const futils::worker_threads& threads)
    : s_(new state(joined, threads)) {}

genotype_writer::~genotype_writer() { discard(); }

void genotype_writer::discard() {
    if (s_->toGen) s_->gen.discard();
    s_->toGen = false;
    if (s_->vcf) s_->vcf->discard();
    s_->vcf.reset();
    if (s_->bgen) s_->bgen->discard();
    s_->bgen.reset();
}

fault genotype_writer::open(const genotype_outputs& outputs, const genotype_inputs& inputs) {
    state& s = *s_;
    if (!outputs.genFile.empty()) {
        // Probabilities compress less well than haplotypes: at the default
        // level the file would be 16% larger than gzip -6 makes it.
        s.gen.compressionLevel(6);
        if (fault f = s.gen.open(outputs.genFile, &s.threads)) return f;
        s.toGen = true;
    }
    if (!outputs.vcfFile.empty()) {
        s.vcf.reset(new vcf_writer(s.joined));
        if (fault f = s.vcf->open(outputs.vcfFile, outputs.contigs, outputs.provenance, outputs.samples, true,
                                  s.threads)) {
            s.vcf.reset();
            discard();
            return f;
        }
    }
    if (!outputs.bgenFile.empty()) {
        s.bgen.reset(new bgen_writer(s.joined));
        if (fault f = s.bgen->open(outputs.bgenFile, outputs.samples)) {
            s.bgen.reset();
            discard();
            return f;
        }
    }
    genotype_settings& g = s.settings;
    g.sites = &s.joined.sites();
    g.samples = outputs.samples.size();
    g.haploid = inputs.haploid;
    g.threshold = inputs.threshold;
    g.passes = threshold_test(inputs.threshold);
    g.likelihoodsFile = inputs.likelihoodsFile;
    g.chunkFiles = inputs.chunkFiles;
    g.toGen = s.toGen;
    g.toVcf = (bool)s.vcf;
    g.toBgen = (bool)s.bgen;
    g.bgenBits = outputs.bgenBits;
    g.bgenFile = outputs.bgenFile;
    s.input.reset(new genotype_input(*g.sites, g.likelihoodsFile, g.chunkFiles, s.threads));
    if (fault f = s.input->open()) {
        discard();
        return f;
    }
    return fault();
}

fault genotype_writer::run(const genotype_steps& steps) {
    state& s = *s_;
    const genotype_settings& settings = s.settings;
    const std::size_t N = settings.samples;
    long written = 0;  // sites written
    futils::block_pipeline<genotype_block> blocks(s.threads, [&](genotype_block& b) {
        for (std::size_t k = 0; k < b.entries.size(); k++) {
            const genotype_block::entry& e = b.entries[k];
            if ((int)k == b.faultAt) return b.failed;
            if (e.written >= 0 && s.vcf)
                if (fault f = s.vcf->write(e.step, &b.gp[3 * N * e.written], &b.ds[N * e.written],
                                           b.dosages[e.written]))
                    return f;
            if (e.written >= 0 && s.bgen)
                if (fault f = s.bgen->write(e.step, b.bgen[e.written])) return f;
            if (steps.linePassed) steps.linePassed(e.sitesPassed);
            written += e.written >= 0;
        }
        if (steps.written) steps.written(written);
        counts_.fromPosteriors += b.post;
        counts_.fromLikelihoods += b.like;
        if (s.toGen) s.gen.write(b.gen.data(), b.genSize);
        return fault();
    });
    // A fault met on reading ends the reading; the blocks before it are
    // written first, so that a fault they hold comes out in its place.
    auto stop = [&](fault readFault) {
        fault f = blocks.finish();
        discard();
        return f ? f : readFault;
    };
    const int S = s.joined.sites().size();
    const std::size_t kBlockText = 2 << 20;
    // The written sites, in catalogue order; the likelihoods lines of the
    // others are only passed over.
    joined_result::walk walk = s.joined.begin();
    site_list::id_reader ids(s.joined.sites());
    joined_result::step next;
    bool more = walk.next(next);
    int site = 0;
    while (site < S) {
        // Every line is read into the block's next free line, which is
        // taken only for a written site.
        genotype_block& block = blocks.current();
        block.settings = &settings;
        std::string& line = block.nextLine(block.likeLines);
        if (fault f = s.input->likelihoodsLine(site, line)) return stop(f);
        if (!line.empty() && line[0] == '#') continue;
        genotype_block::entry e;
        sutils::span f[5];
        const bool kept = isSiteLine(f, leadingFields(line.data(), line.data() + line.size(), f, 5));
        if (kept && more && next.site == site) {
            std::string& cline = block.nextLine(block.chunkLines);
            if (fault cf = s.input->chunkLine(next.chunk, site, cline)) return stop(cf);
            e.written = (int)block.written();
            e.site = site;
            e.step = next;
            e.chunk = next.chunk;
            block.textSize += line.size() + cline.size();
            block.ids.push_back(ids.id(site));
            if (ids.failed()) return stop(fault(spill::failure()));
            more = walk.next(next);
        }
        if (kept) site++;
        e.sitesPassed = site;
        block.entries.push_back(e);
        if (block.textSize >= kBlockText)
            if (fault bf = blocks.give()) return stop(bf);
    }
    if (fault f = blocks.finish()) {
        discard();
        return f;
    }
    return fault();
}

fault genotype_writer::close() {
    state& s = *s_;
    fault failed;
    if (s.toGen) failed = s.gen.close();
    if (!failed && s.vcf) failed = s.vcf->close();
    if (!failed && s.bgen) failed = s.bgen->close();
    // None of them takes its name then, the ones completed too.
    if (failed) discard();
    s.toGen = false;
    s.vcf.reset();
    s.bgen.reset();
    return failed;
}
