#include "write/genotype_file.h"

#include <algorithm>
#include <set>

#include "io/block_pipeline.h"
#include "io/spill_file.h"
#include "join/paired_input_reader.h"
#include "join/site_vcf.h"
#include "write/bgen_file.h"
#include "write/genotype_block.h"
#include "write/vcf_file.h"

namespace {

// The FORMAT fields that the VCF output writes; the chunks' others are left
// out.
bool writtenFormat(const std::string& id) {
    return id == "GT" || id == "GP" || id == "DS" || id == "HDS" || id == "AP1" || id == "AP2";
}

char infoType(const vcf_declaration& d) {
    if (d.type == "Integer") return 'i';
    if (d.type == "Float") return 'f';
    if (d.type == "Flag") return 'x';
    return 's';
}

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

}  // namespace

struct genotype_writer::state {
    const joined_result& joined;
    const futils::worker_threads& threads;
    genotype_settings settings;
    ofile gen;
    bool toGen = false;
    std::unique_ptr<vcf_writer> vcf;
    std::unique_ptr<bgen_writer> bgen;
    std::unique_ptr<paired_input_reader> input;
    std::vector<std::string> warnings;
    std::set<std::string> undeclaredInfo;
    std::vector<vcf_values::copied_info> copied;  // a VCF record's copied INFO values, kept from record to record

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

// What the VCF output carries beyond GT, GP and DS, from the chunk VCFs'
// headers: HDS, AP1 and AP2 where any chunk declares them, the chunks' INFO
// fields (each as the first chunk that declares it does) but AF and INFO,
// which are computed anew; warnings for the chunks that lack a per-haplotype
// field another has, and for the FORMAT fields left out.
fault genotype_writer::vcfContent(const genotype_inputs& inputs, vcf_writer::content& content) {
    state& s = *s_;
    content.gp = true;
    const std::vector<std::string>& files = inputs.headerFiles.empty() ? inputs.chunkFiles : inputs.headerFiles;
    std::vector<vcf_declarations> declared(files.size());
    for (std::size_t c = 0; c < files.size(); c++)
        if (fault f = readVcfDeclarations(files[c], s.threads, declared[c])) return f;
    auto has = [&](std::size_t c, const char* id) {
        for (const vcf_declaration& d : declared[c].format)
            if (d.id == id) return &d;
        return (const vcf_declaration*)nullptr;
    };
    std::vector<std::string> leftOut;
    std::set<std::string> infoSeen = {"AF", "INFO"};
    for (std::size_t c = 0; c < declared.size(); c++) {
        if (const vcf_declaration* d = has(c, "HDS"))
            if (!content.hds) content.hds = true, content.hdsLine = d->line;
        const vcf_declaration *a1 = has(c, "AP1"), *a2 = has(c, "AP2");
        if ((a1 || a2) && !content.ap) {
            content.ap = true;
            content.ap1Line = a1 ? a1->line : "##FORMAT=<ID=AP1,Number=A,Type=Float,Description=\"ALT allele probability of the first haplotype\">";
            content.ap2Line = a2 ? a2->line : "##FORMAT=<ID=AP2,Number=A,Type=Float,Description=\"ALT allele probability of the second haplotype\">";
        }
        for (const vcf_declaration& d : declared[c].format)
            if (!writtenFormat(d.id) && std::find(leftOut.begin(), leftOut.end(), d.id) == leftOut.end())
                leftOut.push_back(d.id);
        for (const vcf_declaration& d : declared[c].info)
            if (infoSeen.insert(d.id).second) {
                content.infoLines.push_back(d.line);
                s.settings.infoFields.push_back(copied_field{d.id, infoType(d)});
            }
    }
    for (std::size_t c = 0; c < declared.size(); c++) {
        if (content.hds && !has(c, "HDS"))
            s.warnings.push_back("Warning: chunk [" + files[c] +
                                 "] has no HDS field: HDS is missing for the sites it supplies");
        if (content.ap && !(has(c, "AP1") && has(c, "AP2")))
            s.warnings.push_back("Warning: chunk [" + files[c] +
                                 "] lacks AP1 or AP2: they are missing for the sites it supplies");
    }
    if (!leftOut.empty())
        s.warnings.push_back("Warning: FORMAT fields of the chunks left out of the VCF output: " + listed(leftOut));
    return fault();
}

const std::vector<std::string>& genotype_writer::warnings() const { return s_->warnings; }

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
        vcf_writer::content content;
        if (fault f = vcfContent(inputs, content)) {
            discard();
            return f;
        }
        s.settings.toHds = content.hds;
        s.settings.toAp = content.ap;
        s.vcf.reset(new vcf_writer(s.joined));
        if (fault f = s.vcf->open(outputs.vcfFile, outputs.contigs, outputs.provenance, outputs.samples, content,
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
    g.joined = &s.joined;
    g.sites = &s.joined.sites();
    g.samples = outputs.samples.size();
    g.haploid = inputs.haploid;
    g.threshold = inputs.threshold;
    g.passes = vcf_fields::threshold_test(inputs.threshold);
    g.likelihoodsFile = inputs.likelihoodsFile;
    g.chunkFiles = inputs.chunkFiles;
    g.toGen = s.toGen;
    g.toVcf = (bool)s.vcf;
    g.toBgen = (bool)s.bgen;
    g.bgenBits = outputs.bgenBits;
    g.bgenFile = outputs.bgenFile;
    s.input.reset(new paired_input_reader(*g.sites, g.likelihoodsFile, g.chunkFiles, s.threads));
    s.input->startAt(inputs.likelihoodsStart, inputs.chunkStarts);
    if (fault f = s.input->open()) {
        discard();
        return f;
    }
    return fault();
}

namespace {

// The VCF values of the block's w-th written site; copied holds what its
// copied INFO values point at.
vcf_values vcfValues(const genotype_block& b, const genotype_settings& settings, std::size_t w,
                     std::vector<vcf_values::copied_info>& copied) {
    const std::size_t N = settings.samples;
    vcf_values values;
    // Through data(): without samples the vectors are empty.
    values.gp = b.gp.data() + 3 * N * w;
    values.ds = b.ds.data() + N * w;
    if (settings.toHds) values.hds = b.hds.data() + 2 * N * w;
    if (settings.toAp) {
        values.ap1 = b.ap1.data() + N * w;
        values.ap2 = b.ap2.data() + N * w;
    }
    copied.clear();
    for (std::size_t v = w ? b.infoEnds[w - 1] : 0; v < b.infoEnds[w]; v++) {
        const genotype_block::info_value& iv = b.infoValues[v];
        copied.push_back({settings.infoFields[iv.field].key.c_str(), iv.type, iv.count,
                          iv.type == 'i' ? &b.infoInts[iv.at] : nullptr,
                          iv.type == 'f' ? &b.infoFloats[iv.at] : nullptr,
                          iv.type == 's' ? &b.infoText[iv.at] : nullptr});
    }
    values.copied = copied.data();
    values.copiedCount = (int)copied.size();
    return values;
}

}  // namespace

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
    state& s = *s_;
    std::vector<vcf_values::copied_info>& copied = s.copied;
    for (std::size_t k = 0; k < b.entries.size(); k++) {
        const genotype_block::entry& e = b.entries[k];
        if ((int)k == b.faultAt) return b.failed;
        if (e.written >= 0 && s.vcf) {
            const std::size_t w = (std::size_t)e.written;
            vcf_values values = vcfValues(b, s.settings, w, copied);
            if (fault f = s.vcf->write(e.step, values, b.dosages[w])) return f;
        }
        if (e.written >= 0 && s.bgen)
            if (fault f = s.bgen->write(e.step, b.bgen[e.written])) return f;
        if (steps.linePassed) steps.linePassed(e.sitesPassed);
        written += e.written >= 0;
    }
    if (steps.written) steps.written(written);
    s.undeclaredInfo.insert(b.undeclaredInfo.begin(), b.undeclaredInfo.end());
    counts_.fromPosteriors += b.post;
    counts_.fromLikelihoods += b.like;
    if (s.toGen) s.gen.write(b.gen.data(), b.genSize);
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
        e.step = at.next;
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
    if (!s.undeclaredInfo.empty())
        s.warnings.push_back(
            "Warning: INFO fields of the chunks without a ##INFO line, left out of the VCF output: " +
            listed(std::vector<std::string>(s.undeclaredInfo.begin(), s.undeclaredInfo.end())));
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
