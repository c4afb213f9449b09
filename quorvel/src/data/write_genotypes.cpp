#include <iostream>
#include <memory>

#include "data/data.h"
#include "data/genotype_block.h"
#include "data/genotype_input.h"
#include "io/spill_file.h"
#include "io/streams.h"
#include "io/thread_pool.h"
#include "join/site_vcf.h"
#include "run/messages.h"
#include "run/progress.h"
#include "write/haplotype_file.h"
#include "write/bgen_file.h"
#include "write/vcf_file.h"

namespace {

std::string percent(long long part, long long all) {
    // The 100.0 keeps the division out of integers, so 1 of 8 is 12.5 and not 0; a total of 0
    // gives 0 instead of dividing by it.
    return sutils::double2str(all ? part * 100.0 / all : 0.0, 2);
}

// The blocks of the genotype pass in flight: the main thread reads both
// inputs into blocks, worker threads check and format them, and the main
// thread takes them back in order and writes them, printing the progress
// of every line and the first fault where the reading met it.
class genotype_blocks {
public:
    genotype_blocks(const genotype_settings& settings, int sites, ofile* gen, vcf_writer* vcf, bgen_writer* bgen)
        : settings_(settings), sites_(sites), gen_(gen), vcf_(vcf), bgen_(bgen),
          jobs_(futils::threads() > 1 ? 2 * futils::threads() : 1) {}

    // The block being filled, a new one if none is.
    genotype_block& current() {
        if (!block_) {
            block_ = spare_.get();
            block_->settings = &settings_;
        }
        return *block_;
    }
    // Hands the block being filled to the worker threads.
    void give() {
        while (jobs_.full()) takeBack(jobs_.take());
        jobs_.give(block_);
        block_ = nullptr;
    }
    // A fault met on reading stops the reading; the blocks before it are
    // taken back first, so that it comes out in its place.
    [[noreturn]] void readFault(const fault& f) {
        genotype_block::entry e;
        e.fault = f.message;
        current().entries.push_back(e);
        give();
        finish();
        msg::fail(f);  // not reached: the fault's entry ends the run
    }
    // Gives the last block and takes every block back.
    void finish() {
        if (block_) give();
        while (futils::ordered_jobs::job* j = jobs_.take()) takeBack(j);
    }
    long long post = 0, like = 0;  // entries from the posteriors, from the likelihoods

private:
    const genotype_settings& settings_;
    const int sites_;
    ofile* gen_;
    vcf_writer* vcf_;
    bgen_writer* bgen_;
    futils::ordered_jobs jobs_;
    genotype_block* block_ = nullptr;
    long written_ = 0;  // sites written
    futils::spare_jobs<genotype_block> spare_;

    void takeBack(futils::ordered_jobs::job* j) {
        std::unique_ptr<genotype_block> b(static_cast<genotype_block*>(j));
        const std::size_t N = settings_.samples;
        for (std::size_t k = 0; k < b->entries.size(); k++) {
            const genotype_block::entry& e = b->entries[k];
            if (!e.fault.empty()) msg::fail(e.fault);
            if ((int)k == b->faultAt) msg::fail(b->fault);
            if (e.written >= 0 && vcf_)
                if (fault f = vcf_->write(e.step, &b->gp[3 * N * e.written], &b->ds[N * e.written],
                                          b->dosages[e.written]))
                    msg::fail(f);
            if (e.written >= 0 && bgen_)
                if (fault f = bgen_->write(e.step, b->bgen[e.written])) msg::fail(f);
            if (e.sitesPassed % 100 == 0) std::cout << "\r" << e.sitesPassed << " / " << sites_ << std::flush;
            written_ += e.written >= 0;
        }
        progress::update(written_);
        post += b->post;
        like += b->like;
        if (gen_) gen_->write(b->gen.data(), b->genSize);
        b->clear();
        spare_.put(std::move(b));
    }
};

}  // namespace

void quorvel_run::writeGenotypes(const std::string& output, const std::string& vcf,
                          const std::vector<std::string>& provenance, const bgen_output& bgen) {
    const bool toGen = !output.empty();
    const std::string gen = output + ".gen.gz", sample = output + ".gen.sample";
    if (toGen) {
        std::cout << "Writing samples in [" << sample << "]" << std::endl;
        if (fault f = writeSampleFile(sample, samples)) msg::fail(f);
        std::cout << "Writing genotypes in [" << gen << "]" << std::endl;
    }
    if (!vcf.empty()) std::cout << "Writing phased VCF in [" << vcf << "]" << std::endl;
    const bool toBgen = !bgen.file.empty();
    if (toBgen) {
        writeBgenSampleOutput(bgen, samples);
        std::cout << "Writing BGEN in [" << bgen.file << "]" << std::endl;
    }
    const joined_result joinedResult = joined();

    ofile genOut;
    if (toGen) {
        // Probabilities compress less well than haplotypes: at the default
        // level the file would be 16% larger than gzip -6 makes it.
        genOut.compressionLevel(6);
        msg::openOutput(genOut, gen);
    }
    std::unique_ptr<vcf_writer> vcfOut;
    if (!vcf.empty()) {
        vcfOut.reset(new vcf_writer(joinedResult));
        if (fault f = vcfOut->open(vcf, contigs, provenance, samples, true)) msg::fail(f);
    }
    std::unique_ptr<bgen_writer> bgenOut;
    if (toBgen) {
        bgenOut.reset(new bgen_writer(joinedResult));
        if (fault f = bgenOut->open(bgen.file, samples)) msg::fail(f);
    }

    genotype_settings settings;
    settings.sites = &sites;
    settings.samples = samples.size();
    settings.haploid.assign(haploid.begin(), haploid.end());
    settings.threshold = threshold;
    settings.passes = threshold_test(threshold);
    settings.likelihoodsFile = likelihoodsFile;
    for (const chunk* c : chunks) settings.chunkFiles.push_back(c->file);
    settings.toGen = toGen;
    settings.toVcf = (bool)vcfOut;
    settings.toBgen = toBgen;
    settings.bgenBits = bgen.bits;
    settings.bgenFile = bgen.file;
    genotype_input input(sites, settings.likelihoodsFile, settings.chunkFiles);
    if (fault f = input.open()) msg::fail(f);
    const int S = sites.size();
    genotype_blocks blocks(settings, S, toGen ? &genOut : nullptr, vcfOut.get(), bgenOut.get());
    progress::step shown("Writing [" + (toGen ? gen : !vcf.empty() ? vcf : bgen.file) + "]", joinedResult.writtenSites(),
                         "sites");
    const std::size_t kBlockText = 2 << 20;

    // The written sites, in catalogue order; the likelihoods lines of the
    // others are only passed over.
    joined_result::walk walk = joinedResult.begin();
    site_list::id_reader ids(sites);
    joined_result::step next;
    bool more = walk.next(next);
    int s = 0;
    while (s < S) {
        // Every line is read into the block's next free line, which is
        // taken only for a written site.
        genotype_block& block = blocks.current();
        std::string& line = block.nextLine(block.likeLines);
        if (fault f = input.likelihoodsLine(s, line)) blocks.readFault(f);
        if (!line.empty() && line[0] == '#') continue;
        genotype_block::entry e;
        sutils::span f[5];
        const bool kept = isSiteLine(f, leadingFields(line.data(), line.data() + line.size(), f));
        if (kept && more && next.site == s) {
            std::string& cline = block.nextLine(block.chunkLines);
            if (fault cf = input.chunkLine(next.chunk, s, cline)) blocks.readFault(cf);
            e.written = (int)block.written();
            e.site = s;
            e.step = next;
            e.chunk = next.chunk;
            block.textSize += line.size() + cline.size();
            block.ids.push_back(ids.id(s));
            if (ids.failed()) blocks.readFault(fault(spill::failure()));
            more = walk.next(next);
        }
        if (kept) s++;
        e.sitesPassed = s;
        block.entries.push_back(e);
        if (block.textSize >= kBlockText) blocks.give();
    }
    blocks.finish();

    const long long post = blocks.post, like = blocks.like;
    std::cout << "\r  * #fixd = " << post << " (" << percent(post, post + like) << "%)" << std::endl;
    std::cout << "  * #miss = " << like << " (" << percent(like, post + like) << "%)" << std::endl;
    if (toGen) msg::closeOutput(genOut);
    if (vcfOut)
        if (fault f = vcfOut->close()) msg::fail(f);
    if (bgenOut)
        if (fault f = bgenOut->close()) msg::fail(f);
}
